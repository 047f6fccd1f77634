// The map of the view as the program draws it, with every finding marked in a colour of
// its kind and a legend in the upper left corner, as an indexed PNG like a snapshot.
#pragma once

#include <string>

#include "report/findings.h"
#include "report/report_view.h"

// Colour indices of the marks (the program's palette).
// level jump violet, wrong level orange, open end green, crossing white, duplicate cyan,
// self-intersection yellow, spike blue, overshoot red.
constexpr int MARK_COLOURS[FINDING_KINDS] = {11, 6, 8, 4, 9, 7, 10, 5};

// Draws on the emulated screen (the headless backend must be in force) and writes the
// file under a temporary name, renamed when whole; false with error set on failure.
// shown: bit k for a kind in the legend. Overshoots, the many, are drawn first, so the
// rarer marks lie over them.
bool write_report_png(const std::string& path, const std::string& base, const ReportView& view,
                      const FindingList& found, unsigned shown, std::string& error);
