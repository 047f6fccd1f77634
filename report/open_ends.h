// Open ends: the first and last points of segments that do not close on themselves, as
// Mark Segs marks them, less those that lie on the edge of the dataset's box or meet an
// end of another segment of the same Z.
#pragma once

#include <string>
#include <vector>

#include "report/findings.h"
#include "report/report_view.h"

struct EndTolerances {
  double edge = 1;  // pixels of the view from the dataset's edge
  double join = 1;  // pixels of the view to another segment's end of the same Z
};

// Walks the point file in order, reading only each record's first and last point;
// ends outside the view are not reported. An open end's size is the distance, in
// pixels, to the nearest end of another segment of its Z nearby, -1 when there is none.
void find_open_ends(const Dataset& data, const ReportView& view, const EndTolerances& tol,
                    std::vector<Finding>& out);
