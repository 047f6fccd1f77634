/*
 * Builds the three files of a dataset side by side in memory and writes them at the end, so a
 * header offset is simply the size the point file has reached. Damage comes in at two places:
 * replaced fields as they are appended, and cuts or left-out files at the writing. The other
 * helpers move raw bytes for comparisons.
 */
#include "tests/support/dataset_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// A growing little-endian buffer, whatever the byte order of the machine.
class Bytes {
 public:
  void i16(std::int16_t v) { u(static_cast<std::uint16_t>(v), 2); }
  void i32(std::int32_t v) { u(static_cast<std::uint32_t>(v), 4); }
  void f32(float v) { u(std::bit_cast<std::uint32_t>(v), 4); }
  std::size_t size() const { return b_.size(); }
  // A limit at or beyond the size leaves the bytes whole, so a cut can shorten a file but not pad
  // it.
  std::vector<std::uint8_t> cut(std::optional<std::size_t> n) const {
    if (!n || *n >= b_.size()) return b_;
    return {b_.begin(), b_.begin() + static_cast<std::ptrdiff_t>(*n)};
  }

 private:
  // Lowest byte first: u(0x0102, 2) appends 02 01.
  void u(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> b_;
};

std::array<float, 4> box_of(const FixtureSegment& s) {
  if (s.points.empty()) return {0, 0, 0, 0};
  // Starts from the first point, since starting from zero would stretch the box to 0 for a segment
  // lying wholly on one side of it.
  std::array<float, 4> b{s.points[0].second, s.points[0].second, s.points[0].first,
                         s.points[0].first};
  for (const auto& [lat, lon] : s.points) {
    b[0] = std::min(b[0], lon);
    b[1] = std::max(b[1], lon);
    b[2] = std::min(b[2], lat);
    b[3] = std::max(b[3], lat);
  }
  return b;
}

template <typename Map, typename K, typename V>
V value_or(const Map& m, K key, V fallback) {
  const auto it = m.find(key);
  return it == m.end() ? fallback : it->second;
}

}  // namespace

void write_dataset(const std::string& base, const std::vector<FixtureSegment>& segments,
                   const FixtureDamage& damage) {
  const auto n = static_cast<std::int16_t>(segments.size());
  Bytes hdr, atr, bin;
  hdr.i16(damage.hdr_count.value_or(n));
  bin.i16(damage.bin_count.value_or(n));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const FixtureSegment& s = segments[i];
    const int key = static_cast<int>(i);
    const std::array<float, 4> own = box_of(s);
    const std::array<float, 4> box = value_or(damage.boxes, key, own);
    // bin holds the count and the earlier records, so its size is where this record begins: 2 for
    // segment 0, and 44 for segment 1 after a segment of 3 points (2 + 16 + 3 * 8 = 42 bytes).
    hdr.i32(value_or(damage.offsets, key, static_cast<std::int32_t>(bin.size())));
    for (float v : box) hdr.f32(v);
    atr.i32(s.z);
    bin.i16(value_or(damage.point_counts, key, static_cast<std::int16_t>(s.points.size())));
    // The segment's own extent even where damage.boxes gives the header another, so the two files
    // can be made to disagree.
    for (float v : own) bin.f32(v);
    for (const auto& [lat, lon] : s.points) {
      bin.f32(lat);
      bin.f32(lon);
    }
  }
  if (!damage.no_hdr) write_bytes(base + ".hdr", hdr.cut(damage.hdr_size));
  if (!damage.no_atr) write_bytes(base + ".atr", atr.cut(damage.atr_size));
  if (!damage.no_bin) write_bytes(base + ".bin", bin.cut(damage.bin_size));
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  // A file that cannot be opened reads as no bytes, the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> int32_bytes(const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> b;
  for (std::int32_t v : values) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  }
  return b;
}

FolderFiles folder_files(const std::string& dir) {
  FolderFiles files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    files[e.path().filename().string()] = read_bytes(e.path().string());
  }
  return files;
}
