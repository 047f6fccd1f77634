/*
 * Writes a grid as ESRI ASCII text. The header comes from the geometry alone; the rows are cut
 * into runs that threads format into separate strings, which the calling thread then writes in
 * order. The output thus doesn't depend on the number of threads. The header has to be written
 * before the rows, which may follow in several calls of whole rows.
 */
#include "gridder/ascii_grid.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <string>
#include <vector>

#include "host/cpu_cores.h"
#include "host/worker_threads.h"

namespace {

constexpr std::size_t RUN_VALUES = 1 << 14;  // values a thread formats at a time

}  // namespace

bool write_ascii_header(std::FILE* out, const GridGeometry& g, float nodata) {
  const double xll = g.ul_lon - g.del_lon / 2;
  // With ul_lat 50, three rows and a spacing of 0.5, the southern node is at 49 and the corner at
  // 48.75.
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
  // width must be above 0, as it is the divisor here and below.
  const std::size_t rows = values.size() / static_cast<std::size_t>(width);
  if (rows == 0) return true;
  // Runs of rows formatted on every core, written in order.
  const std::size_t run = std::max<std::size_t>(1, RUN_VALUES / static_cast<std::size_t>(width));
  // Rounded up so that a short last run counts: 1000 values a row give runs of 16 rows, and 40
  // rows make 3 runs.
  const std::size_t runs = (rows + run - 1) / run;
  const int threads = static_cast<int>(std::min<std::size_t>(
      runs, static_cast<std::size_t>(std::max(1, host::usable_cores()))));
  // The band's text is held until written: about 10 bytes a value, a band at a time.
  std::vector<std::string> text(runs);
  std::atomic<std::size_t> next{0};
  host::run_on_threads(threads, [&](int) {
    // fetch_add hands each run to one thread only, so text[r] is filled without a lock.
    for (std::size_t r; (r = next.fetch_add(1)) < runs;) {
      std::string& t = text[r];
      t.reserve(16 * run * static_cast<std::size_t>(width));
      for (std::size_t row = r * run; row < std::min(rows, (r + 1) * run); ++row) {
        const float* v = values.data() + row * static_cast<std::size_t>(width);
        for (int j = 0; j < width; ++j) {
          char number[32];
          if (j > 0) t += ' ';
          // Without a precision, to_chars gives the shortest text that reads back exactly; a
          // float's fits easily in 32 characters, so the error code isn't tested.
          const auto res = std::to_chars(number, number + sizeof number, v[j]);
          t.append(number, res.ptr);
        }
        t += '\n';
      }
    }
  });
  for (const std::string& t : text) {
    // A short write stops here, leaving the earlier runs in the file.
    if (std::fwrite(t.data(), 1, t.size(), out) != t.size()) return false;
  }
  return true;
}
