// Contours that meet, as findings: two segments of different Z with edges that meet (a
// crossing: contours never cross), or two segments of one Z that meet other than end to
// end (a duplicate), each meeting once. The candidate finder puts the edges side by side,
// the meeting rule decides.
#pragma once

#include <functional>
#include <vector>

#include "dataset/dataset.h"
#include "report/findings.h"
#include "report/meeting_candidates.h"
#include "report/report_view.h"

void find_contour_meetings(const Dataset& data, const ReportView& view, std::vector<Finding>& out,
                           const std::function<void(double)>& progress = {},
                           long band_points = MEETING_BAND_POINTS, int threads = 0,
                           const RunNotes* notes = nullptr);
