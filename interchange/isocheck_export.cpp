// isocheck-export: a dataset (BASE.hdr, .atr, .bin) out to any vector format OGR writes.
#include <string>
#include <variant>
#include <vector>

#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "interchange/export_dataset.h"

namespace {

// The handlers hold o by reference and fill it when cli::parse meets their options, so o must
// outlive the table. They store values as given, without a check here; BASE and OUTPUT are not
// options and are left to main.
cli::OptionTable export_table(ExportOptions& o) {
  cli::OptionTable t;
  t.program = "isocheck-export";
  t.head =
      "Usage: isocheck-export [-f FORMAT] [--layer NAME] BASE OUTPUT\n"
      "Writes the dataset BASE.hdr, BASE.atr, BASE.bin as vector data: one LineString per\n"
      "segment with fields 'segment' (numbered from 1) and 'z', in the coordinate system\n"
      "the dataset was imported from (its BASE.json), else in WGS 84 (EPSG:4326).\n"
      "BASE may be a tiled set (its folder): its lines go out whole, the pieces the tiles\n"
      "cut joined again, each named by its first piece.\n"
      "\n";
  t.options = {
      {{"-f", "--format"},
       "  -f FORMAT        an OGR driver name (GPKG, GeoJSON, \"ESRI Shapefile\", FlatGeobuf,\n"
       "                   CSV, ...); default: from OUTPUT's extension (.gpkg, .geojson,\n"
       "                   .json, .shp, .fgb, .csv with WKT)\n",
       [&](cli::Arguments& a) { o.format = a.value(); }},
      {{"--layer", "-nln"},
       "  --layer NAME     the layer's name (default: OUTPUT's name without extension)\n",
       [&](cli::Arguments& a) { o.layer = a.value(); }},
      {{"-t_srs", "--t_srs"},
       "  -t_srs SRS       write in this coordinate system instead (EPSG:4326, a WKT or\n"
       "                   PROJ string)\n",
       [&](cli::Arguments& a) { o.t_srs = a.value(); }},
      cli::flag({"--overwrite", "-overwrite"}, "  --overwrite      replace an existing OUTPUT\n",
                o.overwrite),
      cli::flag({"-q", "--quiet"}, "  -q, --quiet      no progress and no summary\n", o.quiet),
      cli::help_option("  --help, --version\n"),
      cli::version_option(""),
  };
  t.tail = "\nExit status: 0 done, 1 failed, 2 usage error.\n";
  return t;
}

}  // namespace

// Options reach o through the table while parse runs, the two names after it, and only then does
// the export start.
int main(int argc, char** argv) {
  ExportOptions o;
  const cli::OptionTable table = export_table(o);
  const cli::Parsed parsed = cli::parse(table, argc, argv);
  // get_if gives null when parse returned something other than a list of names; cli::answer then
  // supplies the exit status and nothing is exported.
  const auto* names = std::get_if<std::vector<std::string>>(&parsed);
  if (!names) return cli::answer(table, parsed);
  // One name or none gives the first message, three or more the second, so the indexing below
  // stays in range.
  if (names->size() != 2) {
    return cli::usage_error(table,
                            names->size() < 2 ? "needs BASE and OUTPUT" : "too many arguments");
  }
  o.base = (*names)[0];
  o.output = (*names)[1];
  // The lambda returns 0 whenever export_dataset comes back, so a failure has to leave it as an
  // exception for run_batch to see it.
  return cli::run_batch(table.program.c_str(), [&] {
    export_dataset(o);
    return 0;
  });
}
