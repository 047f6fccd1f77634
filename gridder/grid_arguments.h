// The ten-argument command line isocheck's Process hands over:
//   gridder BASE OUTPUT UL_LAT UL_LON DEL_LAT DEL_LON NUM_LAT NUM_LON FLEX
#pragma once

#include <string>
#include <variant>

#include "cli/command_line.h"
#include "gridder/grid_geometry.h"

struct GridRequest {
  std::string base;    // dataset base name, without extension
  std::string output;  // output base name, without extension
  GridGeometry grid;
  float flex = 0.3f;       // 0 the tensest surface, 1 minimum curvature
  std::string flex_asked;  // FLEX as given when it lay outside 0..1 (and was clamped)
  // --rows A:B: only rows A .. B-1 (from 0 at UL_LAT) are written, as they are in the
  // whole grid: one band of a grid shared out among jobs.
  int first_row = 0, end_row = -1;  // -1: to the last
};

enum class InfoRequest { help, version };

// The request, a request for --help or --version, or the message of what is wrong.
struct UsageError {
  std::string message;
};
using ParsedArguments = std::variant<GridRequest, InfoRequest, UsageError>;

ParsedArguments parse_arguments(int argc, const char* const* argv);

// The options table: --help and --version, the usage text, how usage errors are printed.
const cli::OptionTable& gridder_options();
