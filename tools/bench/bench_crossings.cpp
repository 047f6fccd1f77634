// find_lat_crossings through the middle of a 10-million-point dataset, beside the least
// any such scan must do: one read of the header file plus a read of every record whose
// header box reaches the line. Prints both times (best of several warm runs) and their
// ratio.
//
//   bench_crossings [DIR]   the dataset is written to DIR (default: the temp folder)
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dataset/dataset_layout.h"
#include "platform/headless.h"
#include "profile/crossings.h"

namespace {

constexpr int SEGMENTS = 20000;
constexpr int POINTS_PER_SEGMENT = 500;  // 10 million points in all
constexpr float LINE = 5.0f;             // the latitude scanned, the middle of 0..10
constexpr int RUNS = 50;

void put(std::string& s, const std::uint8_t* p, std::size_t n) {
  s.append(reinterpret_cast<const char*>(p), n);
}
void put_count(std::string& s, std::int16_t n) {
  std::uint8_t b[COUNT_BYTES];
  store_i16le(b, n);
  put(s, b, sizeof b);
}

void write_file(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

// Wavy contour pieces scattered over 0..10 degrees: each runs a degree east, swinging
// 0.05 to 0.5 degrees north and south one to four times.
void make_dataset(const std::string& base) {
  std::mt19937 rng(20240601);
  std::uniform_real_distribution<float> where(0.0f, 10.0f), swing(0.05f, 0.5f),
      phase(0.0f, 6.2831853f);
  std::uniform_int_distribution<int> cycles(1, 4), level(0, 40);
  std::string hdr, atr, bin;
  bin.reserve(COUNT_BYTES + static_cast<std::size_t>(SEGMENTS * record_size(POINTS_PER_SEGMENT)));
  put_count(hdr, SEGMENTS);
  put_count(bin, SEGMENTS);
  std::vector<float> lat(POINTS_PER_SEGMENT), lon(POINTS_PER_SEGMENT);
  for (int s = 0; s < SEGMENTS; ++s) {
    const float lat0 = where(rng), lon0 = where(rng), a = swing(rng), ph = phase(rng);
    const int c = cycles(rng);
    for (int k = 0; k < POINTS_PER_SEGMENT; ++k) {
      const float t = static_cast<float>(k) / (POINTS_PER_SEGMENT - 1);
      lat[k] = lat0 + a * std::sin(ph + 6.2831853f * static_cast<float>(c) * t);
      lon[k] = lon0 + t;
    }
    const auto [lat_lo, lat_hi] = std::minmax_element(lat.begin(), lat.end());
    const float box[4] = {lon.front(), lon.back(), *lat_lo, *lat_hi};
    std::uint8_t entry[HEADER_ENTRY_BYTES], z[ATTRIBUTE_BYTES], head[RECORD_HEAD_BYTES],
        point[POINT_BYTES];
    store_header_entry(entry,
                       {static_cast<std::int32_t>(bin.size()), box[0], box[1], box[2], box[3]});
    put(hdr, entry, sizeof entry);
    store_i32le(z, 100 * level(rng));
    put(atr, z, sizeof z);
    store_record_head(head, POINTS_PER_SEGMENT, box);
    put(bin, head, sizeof head);
    for (int k = 0; k < POINTS_PER_SEGMENT; ++k) {
      store_point(point, lat[k], lon[k]);
      put(bin, point, sizeof point);
    }
  }
  write_file(base + ".hdr", hdr);
  write_file(base + ".atr", atr);
  write_file(base + ".bin", bin);
}

// The header file in one read; then every record whose box reaches the line, read by one
// seek and two reads (its count, then its points). Returns the records read.
int plain_read(const std::string& base, std::uint64_t& checksum) {
  std::FILE* h = std::fopen((base + ".hdr").c_str(), "rb");
  std::FILE* b = std::fopen((base + ".bin").c_str(), "rb");
  std::vector<std::uint8_t> header(COUNT_BYTES + HEADER_ENTRY_BYTES * SEGMENTS);
  if (std::fread(header.data(), 1, header.size(), h) != header.size()) std::exit(1);
  static std::array<std::uint8_t, POINT_BYTES * 32768> points;
  int records = 0;
  for (int j = 0; j < SEGMENTS; ++j) {
    const SegmentHeader e = load_header_entry(header.data() + COUNT_BYTES + HEADER_ENTRY_BYTES * j);
    if (!(e.lat_lo <= LINE && LINE <= e.lat_hi)) continue;
    std::uint8_t head[RECORD_HEAD_BYTES];
    std::fseek(b, static_cast<long>(e.offset), SEEK_SET);
    if (std::fread(head, 1, sizeof head, b) != sizeof head) std::exit(1);
    const auto n = static_cast<std::size_t>(load_i16le(head + RECORD_COUNT));
    if (std::fread(points.data(), POINT_BYTES, n, b) != n) std::exit(1);
    checksum += points[POINT_BYTES * n - 1];
    ++records;
  }
  std::fclose(h);
  std::fclose(b);
  return records;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::string base = (dir / "bench_crossings").string();
  make_dataset(base);
  platform::use_headless("idle 1000000000\n");

  static std::array<float, 32767> pos, z;
  std::int16_t hits = 0;
  std::uint64_t checksum = 0;
  int records = 0;
  // Taken in turn, so both see the same state of the machine; the best run of each.
  double scan = 1e30, plain = 1e30;
  for (int i = 0; i < RUNS; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    hits = find_lat_crossings(base, LINE, pos.data(), z.data(), 32767);
    scan = std::min(scan, ms_since(t0));
    t0 = std::chrono::steady_clock::now();
    records = plain_read(base, checksum);
    plain = std::min(plain, ms_since(t0));
  }

  std::printf("dataset: %d segments, %d points, line at latitude %.1f\n", SEGMENTS,
              SEGMENTS * POINTS_PER_SEGMENT, static_cast<double>(LINE));
  std::printf("find_lat_crossings: %8.3f ms  (%d crossings)\n", scan, hits);
  std::printf("plain read:         %8.3f ms  (header + %d records, %.1f MB)\n", plain, records,
              static_cast<double>(records * record_size(POINTS_PER_SEGMENT)) / 1e6);
  std::printf("ratio:              %8.2f\n", scan / plain);
  for (const char* ext : {".hdr", ".atr", ".bin"}) std::filesystem::remove(base + ext);
  return checksum == 0 ? 1 : 0;
}
