/*
 * Finds the pair of neighbouring crossings around a position and turns their levels into the range
 * allowed there.
 */
#include "gridder/line_brackets.h"

#include <algorithm>
#include <cmath>
#include <utility>

void LineBrackets::set(std::vector<double> t, std::vector<double> z, double interval,
                       double unit) {
  t_ = std::move(t);
  z_ = std::move(z);
  interval_ = interval;
  unit_ = unit;
}

std::optional<Bracket> LineBrackets::at(double x, int& k) const {
  const int n = static_cast<int>(t_.size());
  if (n < 2 || x < t_[0] || x > t_[n - 1]) return std::nullopt;
  k = std::clamp(k, 0, n - 2);
  // Walks along a line move a step or two at a time.
  for (int step = 0; step < 2 && t_[k + 1] < x; ++step) ++k;
  if (t_[k] > x || t_[k + 1] < x) {
    // Reached when x lies behind k or beyond the short walk. For x on the last of five crossings
    // the search gives 4, which the clamp makes 3, so k + 1 stays valid.
    k = static_cast<int>(std::upper_bound(t_.begin(), t_.end(), x) - t_.begin()) - 1;
    k = std::clamp(k, 0, n - 2);
  }
  const double a = z_[k], b = z_[k + 1];
  if (a == b) return Bracket{a - interval_, a + interval_};
  const double lo = std::min(a, b), hi = std::max(a, b);
  // The tiny margin keeps rounding in the levels from making neighbours look more than an interval
  // apart.
  if (hi - lo > interval_ * (1 + 1e-9) || (t_[k + 1] - t_[k]) * unit_ > WIDEST_BRACKET) {
    return Bracket{-HUGE_VAL, HUGE_VAL};
  }
  return Bracket{lo, hi};
}
