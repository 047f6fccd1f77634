// The segments' own checks: their ends (first and last points of segments that do not
// close on themselves, read through the header's offsets), then one walk of every edge,
// for the shape of each segment (spikes, self-intersections) and for what lies around
// each loose end; the same walk hands the points to the profiles' crossings.
//
// An end is joined when another segment of its Z ends on it (or within the join
// tolerance); the rest are loose. Where the dataset keeps the data's outline, a loose end
// within the edge tolerance (and a source pixel) of it ends where the data end, and
// every other loose end is in the open. Without an outline an end is in the open (a gap)
// only where the data go on around it:
// - no loose end of another Z lies near: where several levels stop together, the data
//   stop (the rim, a tilted edge, a hole of nodata);
// - and either its partner (the nearest loose end of its Z) lies within a gap's reach,
//   or contours of other segments lie on every side of it within a few spacings.
// A loose end that lies beside a line of its own Z (not at that line's end) is where a
// stretch of contour was digitised twice: a duplicate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "report/data_outline.h"
#include "report/findings.h"
#include "report/record_blocks.h"
#include "report/report_view.h"
#include "section/crossing_bundle.h"

struct EndTolerances {
  double edge = 1;    // pixels of the view from the data's outline
  double join = 0.5;  // pixels of the view to another segment's end of the same Z
};

// An end that no other segment of its Z continues: where the data stop, or a fault.
struct LooseEnd {
  PixelPoint at;  // pixels of the view
  float z;
  bool on_outline;  // on the data's outline as the dataset keeps it
};

// The crossings of the profiles' lines, found in the same read of the records as the
// edges: one reader of each thread of the walk, for BundleReader::take.
struct WalkCrossings {
  const BundleLines* lines = nullptr;
  std::vector<BundleReader> readers{};  // filled by the walk
};

// The ends and shapes of every segment reaching the view into out (open_end, duplicate,
// spike and self_intersection findings; wanted(kind) says which), and with crossings the
// lines' crossings too, and with runs each record's runs as RecordBlocks takes them;
// progress (0 to 1) on the caller's thread. Returns the loose ends, which tell the level
// jumps where the data stop.
std::vector<LooseEnd> check_segments(const Dataset& data, const ReportView& view,
                                     const std::optional<DataOutline>& outline,
                                     const EndTolerances& tol, const unsigned wanted,
                                     std::vector<Finding>& out, WalkCrossings* crossings = nullptr,
                                     const std::function<void(double)>& progress = {},
                                     RunNotes* runs = nullptr);
