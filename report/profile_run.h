// The profiles step of a report: every line's crossings, as the walk of the records left
// them in its readers, taken, ordered and checked on threads, with what each line shows
// joined in the lines' order (latitudes first), so that the findings are the same on any
// number of threads.
#pragma once

#include <cstdint>
#include <vector>

#include "report/findings.h"
#include "report/profile_checks.h"
#include "report/report_view.h"
#include "section/crossing_bundle.h"

struct ProfileFindings {
  LevelJumps jumps;                   // every line's, for finish once the ends are known
  std::vector<Finding> overshoots;    // with overshoots asked for
  std::vector<float> cut_lat, cut_lon;  // lines too long to fit, with overshoots asked for
};

// The profiles of view's lines, whose crossings readers hold (they are emptied and
// dropped), of a dataset of that many segments, on at most most_threads threads.
// interval: the contour interval; flex: the curve's flexibility.
ProfileFindings check_profiles(std::vector<BundleReader>& readers, const ReportView& view,
                               std::int32_t segments, double interval, float flex,
                               bool overshoots, int most_threads);
