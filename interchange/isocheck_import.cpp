// isocheck-import: contour lines from any vector source OGR opens into a dataset
// (OUTBASE.hdr, .atr, .bin), after the conventions of ogr2ogr and gdal_contour.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "interchange/command_line.h"
#include "interchange/import_contours.h"

namespace {

constexpr const char* USAGE =
    "Usage: isocheck-import [options] SOURCE [LAYER] OUTBASE\n"
    "Turns the contour lines of SOURCE (anything OGR opens as vector data: GeoPackage,\n"
    "Shapefile, GeoJSON, FlatGeobuf, DXF, ...) into the dataset OUTBASE.hdr, OUTBASE.atr\n"
    "and OUTBASE.bin, in WGS 84 latitude and longitude.\n"
    "\n"
    "  LAYER                  the layer to read (default: the only one, or the first\n"
    "                         holding lines)\n"
    "  -a, --z-field FIELD    the contour level (default: the first field named elev,\n"
    "                         elevation, z, height, level, contour or value, else the\n"
    "                         lines' own Z)\n"
    "  --z-scale F            stored Z = round(level x F) (default 1; 10 keeps 0.5 m steps)\n"
    "  --where EXPR           only the features for which the SQL expression holds\n"
    "  --spat XMIN YMIN XMAX YMAX\n"
    "                         only the features meeting this box (source coordinates)\n"
    "  --simplify TOL         simplify the lines, topology kept (tolerance in source\n"
    "                         units)\n"
    "  -s_srs SRS             the source's coordinate system (EPSG:32632, a WKT or PROJ\n"
    "                         string), for a source that declares none\n"
    "  --outline DEM|POLYGONS keep where the data are with the dataset (its sidecar\n"
    "                         OUTBASE.json): the valid-data outline of the raster the\n"
    "                         contours were drawn from, or polygons; isocheck-report\n"
    "                         then knows an end on it for where the data stop\n"
    "  --overwrite            replace an existing dataset\n"
    "  -q, --quiet            no progress and no summary\n"
    "  --help, --version\n"
    "\n"
    "Polygons give one segment per ring; lines longer than 32767 points are split into\n"
    "pieces that share their end points. Exit status: 0 done, 1 failed, 2 usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  const CommandLine cl{"isocheck-import", USAGE, argc, argv};
  ImportOptions o;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-a" || a == "--z-field") {
      o.lines.z_field = cl.value(i);
    } else if (a == "--z-scale") {
      o.z_scale = cl.number(i);
      if (o.z_scale == 0) cl.usage_error("--z-scale cannot be 0");
    } else if (a == "--where" || a == "-where") {
      o.lines.where = cl.value(i);
    } else if (a == "--spat" || a == "-spat") {
      std::array<double, 4> box{};
      for (double& v : box) v = cl.number(i, "--spat");
      if (!(box[0] < box[2] && box[1] < box[3])) {
        cl.usage_error("--spat needs XMIN YMIN XMAX YMAX with XMIN < XMAX and YMIN < YMAX");
      }
      o.lines.spat = box;
    } else if (a == "--outline") {
      o.outline = cl.value(i);
    } else if (a == "--simplify" || a == "-simplify") {
      o.lines.simplify = cl.number(i);
      if (o.lines.simplify < 0) cl.usage_error("--simplify needs a tolerance of 0 or more");
    } else if (a == "-s_srs" || a == "--s_srs") {
      o.lines.s_srs = cl.value(i);
    } else {
      cl.common_argument(i, o.overwrite, o.quiet, names);
    }
  }
  if (names.size() < 2 || names.size() > 3) {
    cl.usage_error(names.size() < 2 ? "needs SOURCE and OUTBASE" : "too many arguments");
  }
  o.source = names.front();
  o.outbase = names.back();
  if (names.size() == 3) o.lines.layer = names[1];
  return cl.run([&] { import_contours(o); });
}
