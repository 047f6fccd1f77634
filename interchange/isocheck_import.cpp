// isocheck-import: contour lines from any vector source OGR opens into a dataset
// (OUTBASE.hdr, .atr, .bin), after the conventions of ogr2ogr and gdal_contour.
#include <array>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "interchange/import_contours.h"

namespace {

// Builds the options whose handlers write straight into o, which must therefore outlive the table.
// A handler checks only its own value; rules between two options are left to main, because the
// options may come in any order and the other one may not have been read yet.
cli::OptionTable import_table(ImportOptions& o) {
  cli::OptionTable t;
  t.program = "isocheck-import";
  t.head =
      "Usage: isocheck-import [options] SOURCE [LAYER] OUTBASE\n"
      "Turns the contour lines of SOURCE (anything OGR opens as vector data: GeoPackage,\n"
      "Shapefile, GeoJSON, FlatGeobuf, DXF, ...) into the dataset OUTBASE.hdr, OUTBASE.atr\n"
      "and OUTBASE.bin, in WGS 84 latitude and longitude.\n"
      "\n"
      "  LAYER                  the layer to read (default: the only one, or the first\n"
      "                         holding lines)\n";
  t.options = {
      {{"-a", "--z-field"},
       "  -a, --z-field FIELD    the contour level (default: the first field named elev,\n"
       "                         elevation, z, height, level, contour or value, else the\n"
       "                         lines' own Z)\n",
       [&](cli::Arguments& a) { o.lines.z_field = a.value(); }},
      {{"--z-scale"},
       "  --z-scale F            stored Z = round(level x F) (default 1; 10 keeps 0.5 m steps)\n",
       [&](cli::Arguments& a) {
         o.z_scale = a.number();
         // A factor of 0 would store every level as 0 and lose the contours' heights. A negative
         // factor passes and turns the sign: level 2.5 with -10 is stored as -25.
         if (o.z_scale == 0) a.refuse("--z-scale cannot be 0");
       }},
      {{"--where", "-where"},
       "  --where EXPR           only the features for which the SQL expression holds\n",
       [&](cli::Arguments& a) { o.lines.where = a.value(); }},
      {{"--spat", "-spat"},
       "  --spat XMIN YMIN XMAX YMAX\n"
       "                         only the features meeting this box (source coordinates)\n",
       [&](cli::Arguments& a) {
         std::array<double, 4> box{};
         // Each call takes the next value of the command line, so the loop must fill the box in
         // the order XMIN, YMIN, XMAX, YMAX that the check below relies on.
         for (double& v : box) v = a.number();
         // Asking for the good case and negating it also refuses a NaN, for which every comparison
         // is false. A box without width or height fails too: 5 0 5 10 is refused because 5 < 5
         // does not hold.
         if (!(box[0] < box[2] && box[1] < box[3])) {
           a.refuse("--spat needs XMIN YMIN XMAX YMAX with XMIN < XMAX and YMIN < YMAX");
         }
         o.lines.spat = box;
       },
       0,
       "a value",
       "--spat"},
      {{"--outline"},
       "  --outline DEM|POLYGONS keep where the data are with the dataset (its sidecar\n"
       "                         OUTBASE.json): the valid-data outline of the raster the\n"
       "                         contours were drawn from, or polygons; isocheck-report\n"
       "                         then knows an end on it for where the data stop\n",
       [&](cli::Arguments& a) {
         o.outline = a.value();
         // An argument that is present but empty, as an unset shell variable in quotes gives, is
         // refused here rather than passed on as a file name.
         if (o.outline.empty()) a.refuse("--outline needs a raster or polygons");
       },
       1,
       "a raster or polygons"},
      {{"--simplify", "-simplify"},
       "  --simplify TOL         simplify the lines, topology kept (tolerance in source\n"
       "                         units)\n",
       [&](cli::Arguments& a) {
         o.lines.simplify = a.number();
         // A tolerance of exactly 0 is accepted; only negative ones are refused.
         if (o.lines.simplify < 0) a.refuse("--simplify needs a tolerance of 0 or more");
       }},
      cli::flag({"--skip-failures", "-skipfailures"},
                "  --skip-failures        leave out the features GDAL cannot read (damaged\n"
                "                         shapes), counted and named (else such a feature fails\n"
                "                         the run)\n",
                o.lines.skip_failures),
      {{"-s_srs", "--s_srs"},
       "  -s_srs SRS             the source's coordinate system (EPSG:32632, a WKT or PROJ\n"
       "                         string), for a source that declares none\n",
       [&](cli::Arguments& a) { o.lines.s_srs = a.value(); }},
  };
  // This flag and --one-dataset below contradict each other, yet both can be set while parsing;
  // main refuses the pair afterwards.
  t.options.push_back(cli::flag(
      {"--tiles"},
      "  --tiles                write a tiled set OUTBASE/ even when the lines fit one\n"
      "                         dataset (one is written anyway when they do not)\n",
      o.tiles));
  t.options.push_back({{"--tile-size"},
                       "  --tile-size M          a tiled set of square tiles of M metres (default:\n"
                       "                         chosen so that the fullest tile holds half of\n"
                       "                         what a dataset can)\n",
                       [&](cli::Arguments& a) {
                         o.tile_size = a.number();
                         // The negated form refuses NaN along with 0 and negative sizes. Main
                         // depends on this: it reads a tile_size above 0 as the sign that the
                         // option was given.
                         if (!(o.tile_size > 0)) a.refuse("--tile-size needs metres above 0");
                       }});
  t.options.push_back(cli::flag({"--one-dataset"},
                                "  --one-dataset          refuse lines that do not fit one dataset\n",
                                o.one_dataset));
  t.options.push_back(cli::flag({"--overwrite", "-overwrite"},
                                "  --overwrite            replace an existing dataset or tiled set\n",
                                o.overwrite));
  t.options.push_back(cli::flag({"-q", "--quiet"},
                                "  -q, --quiet            no progress and no summary\n", o.quiet));
  t.options.push_back(cli::help_option("  --help, --version\n"));
  t.options.push_back(cli::version_option(""));
  t.tail =
      "\n"
      "Polygons give one segment per ring; lines longer than 32767 points are split into\n"
      "pieces that share their end points. Lines beyond one dataset's limits (32767\n"
      "segments) go into a tiled set: the folder OUTBASE/ of tiles OUTBASE_R00C00 .. in a\n"
      "regular grid, lines cut on their own vertices where they pass into another tile, the\n"
      "index OUTBASE.tiles.json (and OUTBASE.tiles.gpkg for a GIS) and the overview\n"
      "OUTBASE_ALL, thinned to fit one dataset. Every batch program reads the folder as one\n"
      "dataset. Exit status: 0 done, 1 failed, 2 usage error.\n";
  return t;
}

}  // namespace

// Works in a fixed order: parse, count the names, check options against each other, fill in what
// follows from them, then import. Every usage error is thus returned before import_contours is
// called.
int main(int argc, char** argv) {
  ImportOptions o;
  const cli::OptionTable table = import_table(o);
  const cli::Parsed parsed = cli::parse(table, argc, argv);
  const auto* names = std::get_if<std::vector<std::string>>(&parsed);
  // Anything but a list of names ends the run here, with the exit status that cli::answer gives.
  if (!names) return cli::answer(table, parsed);
  // Two names are SOURCE and OUTBASE; a third can only be the LAYER between them.
  if (names->size() < 2 || names->size() > 3) {
    return cli::usage_error(table,
                            names->size() < 2 ? "needs SOURCE and OUTBASE" : "too many arguments");
  }
  if (o.tiles && o.one_dataset)
    return cli::usage_error(table, "--tiles and --one-dataset exclude each other");
  // This check has to stay ahead of the line that turns tiles on, and that line after both checks.
  // Were tiles set first, a user who gave --tile-size with --one-dataset would be told about
  // --tiles, an option never typed.
  if (o.tile_size > 0 && o.one_dataset)
    return cli::usage_error(table, "--tile-size makes a tiled set, which --one-dataset refuses");
  // A tile size alone is enough to ask for a tiled set, even when the lines would fit one dataset.
  if (o.tile_size > 0) o.tiles = true;
  // The outer names are taken from the two ends, so they are right with or without a layer: for
  // "in.gpkg contours out", source is in.gpkg, outbase is out and the layer is contours.
  o.source = names->front();
  o.outbase = names->back();
  // With two names the layer keeps its default, which leaves the choice of layer to the import.
  if (names->size() == 3) o.lines.layer = (*names)[1];
  // The import's only result here is that it returns: the status is then 0, and a failure must
  // leave the lambda as an exception.
  return cli::run_batch(table.program.c_str(), [&] {
    import_contours(o);
    return 0;
  });
}
