#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gridder/line_fit.h"
#include "gridder/tension_spline.h"

namespace {

constexpr double INTERVAL = 20;

LineFit line(std::vector<double> t, std::vector<double> z, float flex = 0.3f) {
  LineFit f;
  f.fit(std::move(t), std::move(z), flex, INTERVAL, 1.0);
  return f;
}

NodeEstimate at(const LineFit& f, double x) {
  int k = 0;
  const std::optional<NodeEstimate> e = f.at(x, k);
  EXPECT_TRUE(e.has_value()) << x;
  return e.value_or(NodeEstimate{});
}

// Between two crossings of one level the surface lies within an interval of it, on the
// side the neighbouring crossings tell when the walks from both ends agree.
TEST(LineFit, FlatIntervalRangesAndTheirSide) {
  const struct {
    std::vector<double> z;
    double lo, hi, side_lo, side_hi;
  } cases[] = {
      {{0, 20, 20, 0}, 0, 40, 20, 40},   // a hilltop
      {{40, 20, 20, 40}, 0, 40, 0, 20},  // a valley floor
      {{20, 20, 0, 10}, 0, 40, 20, 40},  // told from the far end only
      {{20, 20, 40, 30}, 0, 40, 0, 20},
      {{0, 20, 20, 20, 0}, 0, 40, 0, 40},  // the walks disagree: not known
  };
  for (const auto& c : cases) {
    std::vector<double> t;
    for (std::size_t k = 0; k < c.z.size(); ++k) t.push_back(static_cast<double>(k));
    const int flat = c.z[0] == c.z[1] ? 0 : 1;
    SCOPED_TRACE(::testing::PrintToString(c.z));
    const NodeEstimate e = at(line(t, c.z), flat + 0.5);
    EXPECT_EQ(e.lo, c.lo);
    EXPECT_EQ(e.hi, c.hi);
    EXPECT_EQ(e.side_lo, c.side_lo);
    EXPECT_EQ(e.side_hi, c.side_hi);
  }
}

// The natural spline (FLEX 1) overshoots next to a steep step; where it leaves the range
// of its two crossings the estimate is the straight line between them.
TEST(LineFit, OvershootBetweenLevelsFallsBackToTheStraightLine) {
  const std::vector<double> t{0, 1, 2, 2.2, 3.2, 6};
  const std::vector<double> z{0, 20, 40, 60, 80, 80};
  const LineFit f = line(t, z, 1.0f);
  TensionSpline raw;
  raw.fit(t, z, std::vector<double>(t.size() - 1, 0.0));
  int overshoots = 0;
  for (int k = 0; k + 1 < static_cast<int>(t.size()) - 1; ++k) {
    for (double w = 0.05; w < 1; w += 0.05) {
      const double x = t[k] + w * (t[k + 1] - t[k]);
      const NodeEstimate e = at(f, x);
      EXPECT_GE(e.value, z[k]);
      EXPECT_LE(e.value, z[k + 1]);
      const double curve = raw.value(k, x);
      if (curve < z[k] || curve > z[k + 1]) {
        ++overshoots;
        EXPECT_NEAR(e.value, z[k] + w * (z[k + 1] - z[k]), 1e-9);
      } else {
        EXPECT_NEAR(e.value, curve, 1e-9);
      }
    }
  }
  EXPECT_GT(overshoots, 0);
}

TEST(LineFit, TrustFallsWithDistanceAndInFlatIntervals) {
  const LineFit f = line({0, 4, 8}, {0, 20, 20});
  EXPECT_DOUBLE_EQ(at(f, 1).weight, 1.0);
  EXPECT_DOUBLE_EQ(at(f, 3.5).weight, 2.0);
  EXPECT_DOUBLE_EQ(at(f, 5).weight, 0.1);
  int k = 0;
  EXPECT_FALSE(f.at(8.5, k).has_value());
  EXPECT_FALSE(f.at(-0.5, k).has_value());
}

TEST(LineFit, FoldingKeepsValuesInTheirRange) {
  EXPECT_DOUBLE_EQ(fold_into(25, 0, 20), 20 - 0.3 * 5);
  EXPECT_DOUBLE_EQ(fold_into(-100, 0, 20), 0.3 * 20);  // at most that share of the range
  EXPECT_DOUBLE_EQ(fold_into(7, 0, 20), 7);
  // Only a value more than a quarter interval beyond its side is folded, and never into
  // a range of one level.
  EXPECT_DOUBLE_EQ(keep_to_side(24, 0, 20, INTERVAL), 24);
  EXPECT_DOUBLE_EQ(keep_to_side(26, 0, 20, INTERVAL), 20 - 0.3 * 6);
  EXPECT_DOUBLE_EQ(keep_to_side(-6, 0, 20, INTERVAL), 0.3 * 6);
  EXPECT_DOUBLE_EQ(keep_to_side(30, 20, 20, INTERVAL), 30);
}

}  // namespace
