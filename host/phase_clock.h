// Wall and processor time of each step of a run, told on stderr when the program's
// variable (ISOCHECK_GRIDDER_PHASES, ISOCHECK_REPORT_PHASES) is set: for measuring; it
// changes nothing of what is written.
#pragma once

namespace host::phases {

// Tells the steps from here on when the variable `name` is set and not "0", each line
// begun with `program`.
void tell_if(const char* name, const char* program);
// Whether the steps are told.
bool told();
// Ends the step begun at the last mark (or the program's start) and names it.
void mark(const char* step);

}  // namespace host::phases
