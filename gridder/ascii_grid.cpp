#include "gridder/ascii_grid.h"

#include <charconv>
#include <string>

bool write_ascii_header(std::FILE* out, const GridGeometry& g, float nodata) {
  const double xll = g.ul_lon - g.del_lon / 2;
  const double yll = g.ul_lat - (g.num_lat - 1) * g.del_lat - g.del_lat / 2;
  const bool square = g.del_lat == g.del_lon;
  const int n =
      square ? std::fprintf(out,
                            "ncols %d\nnrows %d\nxllcorner %.12g\nyllcorner %.12g\n"
                            "cellsize %.12g\nNODATA_value %g\n",
                            g.num_lon, g.num_lat, xll, yll, g.del_lat, static_cast<double>(nodata))
             : std::fprintf(out,
                            "ncols %d\nnrows %d\nxllcorner %.12g\nyllcorner %.12g\n"
                            "dx %.12g\ndy %.12g\nNODATA_value %g\n",
                            g.num_lon, g.num_lat, xll, yll, g.del_lon, g.del_lat,
                            static_cast<double>(nodata));
  return n > 0;
}

bool write_ascii_rows(std::FILE* out, std::span<const float> values, int width) {
  std::string text;
  text.reserve(16 * static_cast<std::size_t>(width));
  for (std::size_t at = 0; at < values.size(); at += width) {
    text.clear();
    for (int j = 0; j < width; ++j) {
      char number[32];
      if (j > 0) text += ' ';
      const auto r = std::to_chars(number, number + sizeof number, values[at + j]);
      text.append(number, r.ptr);
    }
    text += '\n';
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return false;
  }
  return true;
}
