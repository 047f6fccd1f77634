/*
 * Turns the command line into a GridRequest, a request for help or version, or a UsageError with
 * the first fault found. parse_arguments takes --rows out and passes the other words to
 * parse_positional, which lets cli::parse deal with the options and then checks the nine operands
 * by position. The row band is checked last, because its upper limit is the NUM_LAT just read.
 */
#include "gridder/grid_arguments.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cli/validators.h"

const cli::OptionTable& gridder_options() {
  // Built on the first call and kept to the program's end, so the returned reference stays valid.
  static const cli::OptionTable table = [] {
    cli::OptionTable t;
    t.program = "gridder";
    t.head =
        "Usage: gridder BASE OUTPUT UL_LAT UL_LON DEL_LAT DEL_LON NUM_LAT NUM_LON FLEX\n"
        "Grids the contour dataset BASE (BASE.hdr, BASE.atr, BASE.bin) onto a latitude and\n"
        "longitude grid and writes OUTPUT.tif (Float32 GeoTIFF, EPSG:4326) and OUTPUT.asc\n"
        "(ESRI ASCII grid), both with nodata -9999; existing files of those names are replaced.\n"
        "\n"
        "  UL_LAT UL_LON     the upper-left grid node, degrees\n"
        "  DEL_LAT DEL_LON   grid spacing, degrees, above 0: latitude lines run south from\n"
        "                    UL_LAT, longitude lines east from UL_LON\n"
        "  NUM_LAT NUM_LON   numbers of latitude and longitude lines, 2 to 32767\n"
        "  FLEX              flexibility of the surface, 0 (tense: straighter between the\n"
        "                    contours) to 1 (minimum curvature); isocheck sends 0.3 by\n"
        "                    default; a value outside 0..1 is taken at the nearer end\n"
        "\n"
        "  --rows A:B        write only rows A to B-1 (row 0 at UL_LAT), as one band of the\n"
        "                    whole grid, node for node as the whole grid has them;\n"
        "                    isocheck-merge grid puts the bands together\n";
    // --rows is not listed here: parse_arguments removes it before cli::parse sees the words.
    t.options = {
        cli::help_option("  --help            this text\n", {"--help", "-h"}),
        cli::version_option("  --version         the program's version\n"),
    };
    // Negative coordinates stand in place: every other word is one of the nine.
    t.dashes_are_operands = true;
    t.hint = cli::UsageHint::blank_line_usage;
    return t;
  }();
  return table;
}

namespace {

// Quotes the word as typed, as in "DEL_LAT must be above 0, not '0'".
UsageError bad(const char* name, const char* what, std::string_view got) {
  return {std::string(name) + " must be " + what + ", not '" + std::string(got) + "'"};
}

}  // namespace

namespace {

// Declared ahead for parse_arguments; the unnamed namespace blocks of one source file are the same
// namespace, so this is the function defined below.
ParsedArguments parse_positional(int argc, const char* const* argv);

}  // namespace

ParsedArguments parse_arguments(int argc, const char* const* argv) {
  // --rows A:B may stand anywhere; the nine stay in place around it.
  std::vector<const char*> rest;
  std::string_view rows;
  for (int i = 0; i < argc; ++i) {
    // The program's name at 0 is kept, so that the operands still count from 1 in rest. If --rows
    // is given twice, the later one holds.
    if (i > 0 && std::string_view(argv[i]) == "--rows") {
      if (i + 1 >= argc) return UsageError{"--rows needs A:B"};
      rows = argv[++i];
      continue;
    }
    rest.push_back(argv[i]);
  }
  ParsedArguments parsed = parse_positional(static_cast<int>(rest.size()), rest.data());
  auto* r = std::get_if<GridRequest>(&parsed);
  // Help, version and errors go back unchanged, and so does a request without a band.
  if (!r || rows.empty()) return parsed;
  const std::size_t colon = rows.find(':');
  int a = 0, b = 0;
  // The npos test must come first, as npos + 1 wraps to 0. The parts are copied into strings
  // because a string_view's piece has no NUL at its end. With NUM_LAT 500, 100:200 gives 100 rows,
  // and B may be 500 itself.
  if (colon == std::string_view::npos ||
      !cli::whole_number(std::string(rows.substr(0, colon)).c_str(), 0, 32767, a) ||
      !cli::whole_number(std::string(rows.substr(colon + 1)).c_str(), 1, 32767, b) || b <= a ||
      b > r->grid.num_lat)
    return bad("--rows", "A:B with 0 <= A < B <= NUM_LAT", rows);
  r->first_row = a;
  r->end_row = b;
  return parsed;
}

namespace {

ParsedArguments parse_positional(int argc, const char* const* argv) {
  const cli::Parsed parsed = cli::parse(gridder_options(), argc, argv);
  if (const auto* info = std::get_if<cli::Info>(&parsed))
    return *info == cli::Info::help ? InfoRequest::help : InfoRequest::version;
  // isocheck prints its vector with a closing NULL, and that line may be pasted back.
  if (argc == 11 && std::string_view(argv[10]) == "NULL") argc = 10;
  // argc counts the program's name, so nine operands make 10. The message guards against an argc
  // of 0, which would otherwise be reported as -1.
  if (argc != 10) {
    return UsageError{"expected 9 arguments after the program name, got " +
                      std::to_string(argc > 0 ? argc - 1 : 0)};
  }
  // Starts with the whole grid as its band (first_row 0, end_row -1), which stands unless
  // parse_arguments sets another.
  GridRequest r;
  r.base = argv[1];
  r.output = argv[2];
  if (r.base.empty()) return UsageError{"BASE must not be empty"};
  if (r.output.empty()) return UsageError{"OUTPUT must not be empty"};
  GridGeometry& g = r.grid;
  double flex = 0;
  const struct {
    const char* name;
    double* out;
  } reals[] = {{"UL_LAT", &g.ul_lat},
               {"UL_LON", &g.ul_lon},
               {"DEL_LAT", &g.del_lat},
               {"DEL_LON", &g.del_lon},
               {"FLEX", &flex}};
  // Runs in step with reals[]: entry k is the argv index of reals[k]. FLEX is at 9 because the two
  // line counts stand at 7 and 8.
  const int real_arg[] = {3, 4, 5, 6, 9};
  for (int k = 0; k < 5; ++k) {
    if (!cli::finite_number(argv[real_arg[k]], *reals[k].out))
      return bad(reals[k].name, "a number", argv[real_arg[k]]);
  }
  if (!cli::whole_number(argv[7], 2, 32767, g.num_lat))
    return bad("NUM_LAT", "a whole number from 2 to 32767", argv[7]);
  if (!cli::whole_number(argv[8], 2, 32767, g.num_lon))
    return bad("NUM_LON", "a whole number from 2 to 32767", argv[8]);
  // Node positions are found by dividing by the spacings, so 0 cannot pass, and the lines'
  // directions, south and east, rest on their being positive.
  if (!(g.del_lat > 0)) return bad("DEL_LAT", "above 0", argv[5]);
  if (!(g.del_lon > 0)) return bad("DEL_LON", "above 0", argv[6]);
  if (std::fabs(g.ul_lat) > 90) return bad("UL_LAT", "within -90 to 90", argv[3]);
  // NUM_LAT lines have NUM_LAT - 1 gaps: from 90 at a spacing of 1, 181 lines end at -90 and pass,
  // while 182 would end at -91. Longitudes have no such limit here.
  const double last_lat = g.ul_lat - (g.num_lat - 1) * g.del_lat;
  if (last_lat < -90) {
    return UsageError{"the last latitude line, UL_LAT - (NUM_LAT - 1) x DEL_LAT = " +
                      std::to_string(last_lat) + ", lies beyond -90"};
  }
  // Process sends the flexibility as typed: one outside 0..1 is taken at the nearer end
  // (and the summary says so) rather than losing the session's grid.
  if (!cli::flexibility_ok(flex)) r.flex_asked = argv[9];
  // FLEX 1.5 becomes 1 and -0.2 becomes 0; flex_asked keeps the typed text for the summary.
  r.flex = static_cast<float>(std::clamp(flex, 0.0, 1.0));
  return r;
}

}  // namespace
