// The map of the view as the program draws it, with every finding marked in a colour of
// its kind and a legend in the upper left corner, as an indexed PNG like a snapshot.
#pragma once

#include <string>

#include "host/staged_output.h"
#include "report/findings.h"
#include "report/report_view.h"

// Colour indices of the marks (the program's palette).
// level jump violet, wrong level orange, open end green, crossing white, duplicate cyan,
// self-intersection yellow, spike blue, overshoot red.
constexpr int MARK_COLOURS[FINDING_KINDS] = {11, 6, 8, 4, 9, 7, 10, 5};

// Refuses, before any work, a name the map cannot be written under (it is a .png).
// Throws std::runtime_error.
void check_report_png(const std::string& path);

// Draws on the emulated screen (the headless backend must be in force) and writes the
// file into the staged output, to be committed with the report's other files. Throws
// std::runtime_error.
// shown: bit k for a kind in the legend. Overshoots, the many, are drawn first, so the
// rarer marks lie over them.
void stage_report_png(host::StagedOutput& staged, const std::string& base, const ReportView& view,
                      const FindingList& found, unsigned shown);
