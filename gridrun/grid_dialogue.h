// Stage two of Process: passes of a text dialogue in which the grid's corners, spacings
// and line counts are laid out, shown, and changed on request.
#pragma once

#include "gridrun/grid_parameters.h"

// The last grid line in each direction, degrees.
struct LastLines {
  double lat = 0, lon = 0;
};

// One pass's layout: widens the lower-right limit by a thousandth of a spacing (so that
// a line lying on the limit counts despite rounding), counts the lines that fit and
// spreads them over the whole span. A count stops at MAX_GRID_LINES; fewer than 2 lines
// become 2, one at each end of the span.
LastLines lay_grid_lines(GridParameters& p);

void print_grid_summary(const GridParameters& p, LastLines last);

// Why gridder cannot take the laid-out grid, or nullptr when it can: spacings finite and
// above 0, 2 to MAX_GRID_LINES lines each way, the upper-left corner above and left of
// the lower-right limit, and every latitude line within -90..90 (the last one may lie the
// layout's margin beyond). The corners are finite (see run_grid_dialogue).
const char* grid_fault(const GridParameters& p);

// The eight questions, each with its update of the dependent value.
void ask_grid_changes(GridParameters& p);

// Passes of layout, summary and questions until the user wants no more changes and
// gridder can take the grid. A grid it cannot take is said so and its questions asked
// again. Corners that are not finite numbers (from a damaged dataset) cannot be mended
// by typing: they end the program with a message.
void run_grid_dialogue(GridParameters& p);
