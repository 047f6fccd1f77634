// The curve along one grid line through its crossings, and what it says at a node.
//
// Positions are in node steps along the line (node j of a latitude line at j), so the
// tension means the same on every line. What the prototypes and the benchmark taught:
// - Tension in proportion to the mean spacing of the line's crossings, s = 1.5 (1 - FLEX)
//   / FLEX per mean interval: FLEX 1 the natural cubic spline, 0 straight lines. Less
//   tension lowers the RMSE a little (the least at FLEX 0.5 on both test DEMs) but
//   terraces more; at the default 0.3 every goal of the benchmark is met (RMSE 2.43 m,
//   terracing 4.99 % on Jacksboro). Where a line enters and leaves one contour (a flat
//   interval: a hilltop or valley floor between two crossings of one level) a sixth of
//   that tension lets the curve bulge as the slopes beside it ask.
// - Between two crossings of different levels the surface stays between them; in a flat
//   interval it stays within one contour interval of the level. A curve that strays
//   out of its interval is brought back: to the straight line between different levels,
//   folded back inside in a flat interval.
// - A line crossing a level passes to its other side, so the crossings beside a flat
//   interval tell on which side of its level the surface lies there (when the walks
//   from both ends agree). Crossings that touch a level rather than cross it break
//   that count, so the side only corrects values plainly on the wrong side: a value
//   more than a quarter interval beyond it is folded back in (the max error on the
//   Jacksboro DEM falls from 22.7 m to 19.6 m, RMSE and terracing unchanged; folding
//   every value into it costs 0.02 m of RMSE and raises the terracing from 5.2 to 5.5 %).
// - A node trusts a line by the inverse of its distance to the nearer crossing, and a
//   flat interval a tenth as much (its shape is a guess).
#pragma once

#include <optional>
#include <vector>

#include "gridder/tension_spline.h"

struct NodeEstimate {
  double value;
  double weight;            // trust in this line's value: larger for nearer crossings
  double lo, hi;            // range the surface keeps to between the bracketing crossings
  double side_lo, side_hi;  // the same narrowed to the side of a flat interval's level
                            // its neighbours put it on, where they tell
};

class LineFit {
 public:
  // t: fit nodes in node steps, strictly increasing; z their levels; interval the
  // contour interval; unit the length of one node step (the same unit on every line).
  void fit(std::vector<double> t, std::vector<double> z, float flex, double interval, double unit);
  bool empty() const { return spline_.t().size() < 2; }

  // The estimate at position x when the crossings bracket it. k is the interval to start
  // the search from; it is moved to x's interval (so a walk along the line costs little).
  std::optional<NodeEstimate> at(double x, int& k) const;

 private:
  TensionSpline spline_;
  std::vector<signed char> side_;  // per flat interval: 1 above its level, -1 below, 0 unknown
  double interval_ = 0;
  double unit_ = 1;
};

// How far the curve and the combined value fold back when they stray out of a range.
constexpr double FOLD_BACK = 0.3;

// Folds v back into lo..hi: a value beyond a bound by e lands FOLD_BACK x e inside it.
double fold_into(double v, double lo, double hi);

// Folds v into side_lo..side_hi when it lies more than a quarter of interval beyond it
// (and the range is not a single level).
double keep_to_side(double v, double side_lo, double side_hi, double interval);
