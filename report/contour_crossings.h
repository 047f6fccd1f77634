// Contours that cross: two segments of different Z with edges that meet (crossing), or
// two segments of one Z that meet other than end to end (duplicate). The view is
// taken in latitude bands of about a bounded number of points (cut where the header's
// boxes and offsets put them), each by one thread, the threads taking the bands in turn:
// in a band the edges are listed in a grid of cells along their course, in pieces of a
// few edges, and only edges of different Z sharing a cell are tested, each meeting
// reported once, by the cell and band that hold its point.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "report/findings.h"
#include "report/report_view.h"

constexpr long CROSSING_BAND_POINTS = 1 << 18;  // points of the dataset to a band, about

// Reads the records whose header box reaches the view (once for each band they reach).
// progress receives the part done, 0 to 1, from one thread at a time. threads: 0 for as
// many as the machine and the file's size call for.
void find_contour_crossings(const Dataset& data, const ReportView& view, std::vector<Finding>& out,
                            const std::function<void(double)>& progress = {},
                            long band_points = CROSSING_BAND_POINTS, int threads = 0);
