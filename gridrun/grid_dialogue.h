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

// The eight questions, each with its update of the dependent value.
void ask_grid_changes(GridParameters& p);

// Passes of layout, summary and questions until the user wants no more changes.
void run_grid_dialogue(GridParameters& p);
