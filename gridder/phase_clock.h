// Wall time of each step of a run, told on stderr when ISOCHECK_GRIDDER_PHASES is set
// (for measuring; it changes nothing of what is written).
#pragma once

namespace gridder_phases {

// Whether the steps are told.
bool told();
// Ends the step begun at the last mark (or the program's start) and names it.
void mark(const char* step);

}  // namespace gridder_phases
