// dataset_to_csv: a dataset's segments as a CSV of WKT lines with their Z, for the peers of
// the benchmarks (GDAL reads it with its CSV driver; ogr2ogr turns it into a binary format).
//
//   dataset_to_csv BASE OUT.csv
//
// The point file is read record after record as isocheck walks it; the Z of segment i is
// the i-th value of BASE.atr. The CSV is written to a temporary name and renamed at the end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* USAGE =
    "Usage: dataset_to_csv BASE OUT.csv\n"
    "Writes the segments of BASE.hdr/.atr/.bin as a CSV of WKT lines (columns WKT, Z).\n";

std::vector<unsigned char> read_all(const std::string& name) {
  std::vector<unsigned char> bytes;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return bytes;
  unsigned char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(f);
  return bytes;
}

std::int16_t i16(const unsigned char* p) {
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}
std::int32_t i32(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
float f32(const unsigned char* p) {
  const std::uint32_t u = static_cast<std::uint32_t>(i32(p));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

int fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "dataset_to_csv: %s '%s'\n", what, name.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "--version"))) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  const std::string base = argv[1], out = argv[2], tmp = out + ".tmp";
  const std::vector<unsigned char> bin = read_all(base + ".bin"), atr = read_all(base + ".atr");
  if (bin.size() < 2) return fail("cannot read the point file", base + ".bin");
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return fail("cannot write", tmp);
  std::fputs("WKT,Z\n", f);
  const int count = i16(bin.data());
  std::size_t pos = 2;
  for (int s = 0; s < count; ++s) {
    if (bin.size() - pos < 18) return fail("short point file", base + ".bin");
    const int n = std::max<int>(0, i16(bin.data() + pos));
    pos += 18;
    if ((bin.size() - pos) / 8 < static_cast<std::size_t>(n)) {
      return fail("short point file", base + ".bin");
    }
    const long z = atr.size() >= 4 * (static_cast<std::size_t>(s) + 1) ? i32(atr.data() + 4 * s) : 0;
    if (n >= 2) {
      std::fputs("\"LINESTRING (", f);
      for (int k = 0; k < n; ++k, pos += 8) {
        std::fprintf(f, k ? ",%.9g %.9g" : "%.9g %.9g", f32(bin.data() + pos + 4),
                     f32(bin.data() + pos));
      }
      std::fprintf(f, ")\",%ld\n", z);
    } else {
      pos += 8 * static_cast<std::size_t>(n);
    }
  }
  if (std::fclose(f) != 0 || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    return fail("cannot write", out);
  }
  return 0;
}
