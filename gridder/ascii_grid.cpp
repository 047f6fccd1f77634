#include "gridder/ascii_grid.h"

#include <charconv>
#include <string>
#include <vector>

namespace {

// Shortest text that reads back as the same float.
void append(std::string& line, float v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  line.append(text, r.ptr);
}

}  // namespace

bool write_ascii_grid(std::FILE* out, const GridGeometry& g, std::span<const float> values,
                      float nodata) {
  const double xll = g.ul_lon - g.del_lon / 2;
  const double yll = g.ul_lat - (g.num_lat - 1) * g.del_lat - g.del_lat / 2;
  int ok = std::fprintf(out, "ncols %d\nnrows %d\nxllcorner %.12g\nyllcorner %.12g\n", g.num_lon,
                        g.num_lat, xll, yll);
  if (g.del_lat == g.del_lon) {
    ok = ok > 0 ? std::fprintf(out, "cellsize %.12g\n", g.del_lat) : ok;
  } else {
    ok = ok > 0 ? std::fprintf(out, "dx %.12g\ndy %.12g\n", g.del_lon, g.del_lat) : ok;
  }
  std::string line;
  line.reserve(16 * static_cast<std::size_t>(g.num_lon));
  line = "NODATA_value ";
  append(line, nodata);
  line += '\n';
  bool good = ok > 0 && std::fwrite(line.data(), 1, line.size(), out) == line.size();
  for (int i = 0; i < g.num_lat && good; ++i) {
    line.clear();
    const float* row = values.data() + static_cast<std::size_t>(i) * g.num_lon;
    for (int j = 0; j < g.num_lon; ++j) {
      if (j > 0) line += ' ';
      append(line, row[j]);
    }
    line += '\n';
    good = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  }
  return good;
}
