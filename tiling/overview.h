// The overview of a tiled set: one dataset of the whole area, for the interactive program
// to show it at once. The lines are thinned until they fit: the small ones left out
// (closed loops of a few metres, which no whole-area view can show), then every other
// level, and what is kept simplified to a quarter of the smallest size kept.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dataset/dataset_writer.h"

struct OverviewChoice {
  double min_size = 0;   // metres: lines whose box is smaller on both sides are left out
  int min_class = 0;     // the size class of min_size
  int level_step = 1;    // only levels z0 + k * level_step * interval are kept
  double tolerance = 0;  // metres: the simplification's
};

// Counts of the lines by size and by the levels they are on, to choose the thinning with
// memory that does not grow with the lines.
class OverviewTally {
 public:
  // z0 and interval: the levels' origin and step (interval <= 0: one level).
  OverviewTally(std::int32_t z0, std::int64_t interval) : z0_(z0), interval_(interval) {}
  // A line: its box's larger side (metres), its level and its point count.
  void add(double size, std::int32_t z, std::int64_t points);
  // The least thinning that leaves at most max_segments segments: lines left out up to
  // a twentieth of area (metres, the area's larger side) before levels are; at the
  // most, the largest lines of the sparsest levels.
  OverviewChoice choose(std::int64_t max_segments, double area) const;
  // Whether the choice keeps a line.
  bool keeps(const OverviewChoice& c, double size, std::int32_t z) const;

  static constexpr int SIZES = 64;   // size classes, each a factor of sqrt(2) above 1 cm
  static constexpr int STEPS = 11;   // level steps 1, 2, 4 .. 1024

 private:
  int size_class(double size) const;
  int step_class(std::int32_t z) const;  // the largest power-of-two step the level is on
  double class_size(int k) const;        // the lower bound of size class k

  std::int32_t z0_;
  std::int64_t interval_;
  std::array<std::array<std::int64_t, STEPS>, SIZES> segments_{};
};

// Douglas-Peucker on the points with the tolerance in degrees of latitude, longitudes
// scaled by lon_scale (the cosine of the area's latitude); both ends always kept.
std::vector<DatasetPoint> simplify_line(std::span<const DatasetPoint> points, double tolerance,
                                        double lon_scale);
