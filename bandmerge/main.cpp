// isocheck-merge: the outputs of jobs that each took one band of rows, put together.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bandmerge/csv_merge.h"
#include "gis/band_merge.h"

namespace {

// The exit statuses promised here are the ones usage() and main() return, and the option names are
// those main() compares with, so text and code have to change together.
constexpr const char* USAGE =
    "Usage: isocheck-merge grid [--overwrite] OUTPUT.tif BAND.tif...\n"
    "       isocheck-merge csv [--overwrite] OUTPUT.csv BAND.csv...\n"
    "Puts together what jobs over bands of rows wrote.\n"
    "\n"
    "  grid   the GeoTIFFs of gridder --rows A:B into one tiled, compressed GeoTIFF with\n"
    "         overviews. The bands must be of one grid (width, columns, cells, nodata,\n"
    "         coordinate system), in any order, and leave no row out; rows that two bands\n"
    "         both hold (a halo) must hold the same values in both.\n"
    "  csv    the CSV files of isocheck-report --rows A:B --csv into one, in the order\n"
    "         given: one header (the same in every band), each finding once.\n"
    "\n"
    "  --overwrite   replace an existing OUTPUT\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";

// Gives back the status as well as printing, so that main() can refuse and end in one statement:
// return usage(...).
int usage(const std::string& message) {
  std::fprintf(stderr, "isocheck-merge: %s\nTry 'isocheck-merge --help'.\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  bool overwrite = false;
  // Options may stand anywhere among the names. Words are judged from left to right, so --help
  // answers at once whatever follows it, but an unknown option ahead of it is refused first.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("isocheck-merge %s\n", ISOCHECK_VERSION);
      return 0;
    }
    if (a == "--overwrite") {
      overwrite = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option '" + a + "'");
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) return usage("needs grid or csv");
  const std::string what = names.front();
  if (what != "grid" && what != "csv") return usage("'" + what + "' is neither grid nor csv");
  // The names are the command, OUTPUT and the bands, so three is the least that works: "csv
  // out.csv a.csv b.csv" gives four names and two bands. This test also keeps names[1] and begin()
  // + 2 below within the vector.
  if (names.size() < 3) return usage("needs OUTPUT and at least one band");
  const std::string output = names[1];
  const std::vector<std::string> bands(names.begin() + 2, names.end());
  // A merge reports failure by throwing, so the summary line is printed after a merge that
  // returned; an exception becomes one line on stderr and status 1.
  try {
    if (what == "grid") {
      const gis::MergedGrid g = gis::merge_grid_bands(bands, output, overwrite);
      std::printf("%s: %d x %d cells from %zu bands, %d overviews.\n", output.c_str(), g.width,
                  g.height, bands.size(), g.overviews);
    } else {
      const CsvMerged m = merge_csv_bands(bands, output, overwrite);
      std::printf("%s: %lld findings from %zu bands, %lld found twice left out.\n", output.c_str(),
                  static_cast<long long>(m.rows), bands.size(),
                  static_cast<long long>(m.duplicates));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "isocheck-merge: %s\n", e.what());
    return 1;
  }
  return 0;
}
