#include "gridder/line_fit.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr double TENSION = 1.5;             // per mean interval, times (1 - FLEX) / FLEX
constexpr double FLAT_TENSION = 1.0 / 6.0;  // share of the tension in flat intervals
constexpr double FLAT_TRUST = 0.1;          // share of the trust in a flat interval's value
constexpr double NEAREST = 1e-6;            // node steps: a crossing on the node
constexpr double SIDE_SLACK = 0.25;         // intervals a value may stray past its side

// The side of each flat interval's level the surface lies on, walking from one end:
// past a crossing the line is on the other side of its level.
std::vector<signed char> sides_from_start(const std::vector<double>& z) {
  const std::size_t n = z.size();
  std::vector<signed char> side(n > 0 ? n - 1 : 0, 0);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    if (z[k] != z[k + 1]) continue;
    if (z[k - 1] != z[k]) {
      side[k] = z[k - 1] < z[k] ? 1 : -1;
    } else {
      side[k] = static_cast<signed char>(-side[k - 1]);
    }
  }
  return side;
}

}  // namespace

double keep_to_side(double v, double side_lo, double side_hi, double interval) {
  const double slack = SIDE_SLACK * interval;
  if (side_hi > side_lo && (v < side_lo - slack || v > side_hi + slack)) {
    return fold_into(v, side_lo, side_hi);
  }
  return v;
}

double fold_into(double v, double lo, double hi) {
  if (v < lo) v = lo + std::min(hi - lo, lo - v) * FOLD_BACK;
  if (v > hi) v = hi - std::min(hi - lo, v - hi) * FOLD_BACK;
  return v;
}

void LineFit::fit(std::vector<double> t, std::vector<double> z, float flex, double interval,
                  double unit) {
  interval_ = interval;
  unit_ = unit;
  const std::size_t n = t.size();
  std::vector<double> sigma(n > 0 ? n - 1 : 0, std::numeric_limits<double>::infinity());
  if (n >= 2 && flex > 0) {
    const double per_step =
        TENSION * (1.0 - flex) / flex * static_cast<double>(n - 1) / (t[n - 1] - t[0]);
    for (std::size_t k = 0; k + 1 < n; ++k) {
      sigma[k] = z[k] == z[k + 1] ? per_step * FLAT_TENSION : per_step;
    }
  }
  // The walk from the far end is the same walk over the reversed levels.
  side_ = sides_from_start(z);
  const std::vector<signed char> back = sides_from_start({z.rbegin(), z.rend()});
  for (std::size_t k = 0; k < side_.size(); ++k) {
    const signed char other = back[side_.size() - 1 - k];
    if (side_[k] == 0) {
      side_[k] = other;
    } else if (other != 0 && other != side_[k]) {
      side_[k] = 0;
    }
  }
  spline_.fit(std::move(t), std::move(z), std::move(sigma));
}

std::optional<NodeEstimate> LineFit::at(double x, int& k) const {
  const std::vector<double>& t = spline_.t();
  const std::vector<double>& z = spline_.z();
  const int n = static_cast<int>(t.size());
  if (n < 2 || x < t[0] || x > t[n - 1]) return std::nullopt;
  k = std::clamp(k, 0, n - 2);
  // Walks along a line move a step or two at a time.
  for (int step = 0; step < 2 && t[k + 1] < x; ++step) ++k;
  if (t[k] > x || t[k + 1] < x) {
    k = static_cast<int>(std::upper_bound(t.begin(), t.end(), x) - t.begin()) - 1;
    k = std::clamp(k, 0, n - 2);
  }
  double v = spline_.value(k, x);
  const bool flat = z[k] == z[k + 1];
  double lo = std::min(z[k], z[k + 1]);
  double hi = std::max(z[k], z[k + 1]);
  if (flat) {
    lo -= interval_;
    hi += interval_;
    v = fold_into(v, lo, hi);
  } else if (v < lo || v > hi) {
    v = z[k] + (x - t[k]) / (t[k + 1] - t[k]) * (z[k + 1] - z[k]);
  }
  const double nearest = std::max(std::min(x - t[k], t[k + 1] - x), NEAREST) * unit_;
  const double side_lo = flat && side_[k] > 0 ? z[k] : lo;
  const double side_hi = flat && side_[k] < 0 ? z[k] : hi;
  return NodeEstimate{v, (flat ? FLAT_TRUST : 1.0) / nearest, lo, hi, side_lo, side_hi};
}
