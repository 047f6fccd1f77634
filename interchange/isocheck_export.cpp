// isocheck-export: a dataset (BASE.hdr, .atr, .bin) out to any vector format OGR writes.
#include <cstdio>
#include <string>
#include <vector>

#include "interchange/command_line.h"
#include "interchange/export_dataset.h"

namespace {

constexpr const char* USAGE =
    "Usage: isocheck-export [-f FORMAT] [--layer NAME] BASE OUTPUT\n"
    "Writes the dataset BASE.hdr, BASE.atr, BASE.bin as vector data: one LineString per\n"
    "segment with fields 'segment' (numbered from 1) and 'z', in WGS 84 (EPSG:4326).\n"
    "BASE may be a tiled set (its folder): its lines go out whole, the pieces the tiles\n"
    "cut joined again, each named by its first piece.\n"
    "\n"
    "  -f FORMAT        an OGR driver name (GPKG, GeoJSON, \"ESRI Shapefile\", FlatGeobuf,\n"
    "                   CSV, ...); default: from OUTPUT's extension (.gpkg, .geojson,\n"
    "                   .json, .shp, .fgb, .csv with WKT)\n"
    "  --layer NAME     the layer's name (default: OUTPUT's name without extension)\n"
    "  --overwrite      replace an existing OUTPUT\n"
    "  -q, --quiet      no progress and no summary\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  const CommandLine cl{"isocheck-export", USAGE, argc, argv};
  ExportOptions o;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-f" || a == "--format") {
      o.format = cl.value(i);
    } else if (a == "--layer" || a == "-nln") {
      o.layer = cl.value(i);
    } else {
      cl.common_argument(i, o.overwrite, o.quiet, names);
    }
  }
  if (names.size() != 2) {
    cl.usage_error(names.size() < 2 ? "needs BASE and OUTPUT" : "too many arguments");
  }
  o.base = names[0];
  o.output = names[1];
  return cl.run([&] { export_dataset(o); });
}
