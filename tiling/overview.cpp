/*
 * Tallies lines by size and by level so that a thinning can be chosen from counts alone, then
 * applied line by line. The same constructor origin and interval must serve both passes: add()
 * fills the table for each line, choose() reads it, and keeps() repeats the same classing on each
 * line. Lines that stay can go through simplify_line(), which measures in degrees while the
 * choice's tolerance is in metres, so a caller has to convert.
 */
#include "tiling/overview.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

int OverviewTally::size_class(double size) const {
  // Written as a negation so that NaN also lands in class 0. Above that, 0.05 m gives floor(2 *
  // log2(5)) = 4, whose lower bound is 0.04 m.
  if (!(size > 0.01)) return 0;
  return std::clamp(static_cast<int>(std::floor(2 * std::log2(size / 0.01))), 0, SIZES - 1);
}

double OverviewTally::class_size(int k) const { return 0.01 * std::exp2(k / 2.0); }

int OverviewTally::step_class(std::int32_t z) const {
  if (interval_ <= 0) return STEPS - 1;
  const std::int64_t d = static_cast<std::int64_t>(z) - z0_;
  // With interval 10, a level 40 above z0 divides by 20 and 40 but not 80, giving class 2 (step
  // 4). A level off the interval gets class 0, so it goes as soon as levels are thinned.
  int k = 0;
  while (k + 1 < STEPS && d % (interval_ << (k + 1)) == 0) ++k;
  return d % interval_ == 0 ? k : 0;
}

void OverviewTally::add(double size, std::int32_t z, std::int64_t points) {
  // Consecutive pieces share a point, so each adds MAX_POINTS - 1 edges: MAX_POINTS points make
  // one piece, one more makes two.
  const std::int64_t pieces =
      points <= 1 ? 1 : (points - 2) / (DatasetWriter::MAX_POINTS - 1) + 1;
  segments_[static_cast<std::size_t>(size_class(size))][static_cast<std::size_t>(step_class(z))] +=
      pieces;
}

OverviewChoice OverviewTally::choose(std::int64_t max_segments, double area) const {
  for (int step = 0; step < STEPS; ++step) {
    // Kept at this step: lines on levels of step class >= step, of size class >= s.
    std::int64_t kept = 0;
    std::array<std::int64_t, SIZES> by_size{};
    for (int s = 0; s < SIZES; ++s) {
      for (int k = step; k < STEPS; ++k) by_size[static_cast<std::size_t>(s)] += segments_[s][k];
      kept += by_size[static_cast<std::size_t>(s)];
    }
    // Sizes are raised first, up to a twentieth of the area; only the last step may go beyond
    // that.
    for (int s = 0; s < SIZES && (class_size(s) <= area / 20 || step + 1 == STEPS); ++s) {
      if (kept <= max_segments) {
        const double size = s == 0 ? 0 : class_size(s);
        return {size, s, 1 << step, size / 4};
      }
      kept -= by_size[static_cast<std::size_t>(s)];
    }
  }
  // Reached when even this choice exceeds max_segments, so the limit is not guaranteed.
  return {class_size(SIZES - 1), SIZES - 1, 1 << (STEPS - 1), class_size(SIZES - 1) / 4};
}

bool OverviewTally::keeps(const OverviewChoice& c, double size, std::int32_t z) const {
  // level_step is a power of two, so its trailing zeros give the class: 8 gives 3.
  const int k = std::countr_zero(static_cast<unsigned>(c.level_step));
  return size_class(size) >= c.min_class && step_class(z) >= k;
}

std::vector<DatasetPoint> simplify_line(std::span<const DatasetPoint> points, double tolerance,
                                        double lon_scale) {
  const std::size_t n = points.size();
  if (n <= 2 || tolerance <= 0) return {points.begin(), points.end()};
  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  // An explicit stack of index ranges replaces recursion, so a long line cannot exhaust the call
  // stack.
  std::vector<std::pair<std::size_t, std::size_t>> todo{{0, n - 1}};
  const double tol2 = tolerance * tolerance;
  auto x = [&](std::size_t i) { return static_cast<double>(points[i].lon) * lon_scale; };
  auto y = [&](std::size_t i) { return static_cast<double>(points[i].lat); };
  while (!todo.empty()) {
    const auto [a, b] = todo.back();
    todo.pop_back();
    if (b <= a + 1) continue;
    const double ax = x(a), ay = y(a), dx = x(b) - ax, dy = y(b) - ay;
    const double len2 = dx * dx + dy * dy;
    // Starting below zero lets a point at distance 0 be picked, which the closed-line case needs
    // when all points coincide.
    double worst = -1;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
      const double px = x(i) - ax, py = y(i) - ay;
      double d2;
      if (len2 == 0) {
        d2 = px * px + py * py;
      } else {
        const double cross = px * dy - py * dx;
        d2 = cross * cross / len2;
      }
      if (d2 > worst) {
        worst = d2;
        at = i;
      }
    }
    // A closed line keeps its farthest point, so it stays a loop.
    if (worst > tol2 || (len2 == 0 && a == 0 && b == n - 1)) {
      keep[at] = true;
      todo.push_back({a, at});
      todo.push_back({at, b});
    }
  }
  std::vector<DatasetPoint> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}
