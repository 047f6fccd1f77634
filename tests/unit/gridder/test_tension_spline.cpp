#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gridder/tension_spline.h"
#include "section/spline.h"

namespace {

const std::vector<double> T{0.0, 1.5, 2.0, 4.0, 7.0};
const std::vector<double> Z{0.0, 10.0, 10.0, 30.0, 20.0};

TensionSpline fitted(double sigma) {
  TensionSpline s;
  s.fit(T, Z, std::vector<double>(T.size() - 1, sigma));
  return s;
}

TEST(TensionSpline, PassesThroughEveryNodeAtAnyTension) {
  for (double sigma : {0.0, 0.004, 0.5, 3.0, 60.0, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(sigma);
    const TensionSpline s = fitted(sigma);
    for (std::size_t k = 0; k + 1 < T.size(); ++k) {
      EXPECT_NEAR(s.value(static_cast<int>(k), T[k]), Z[k], 1e-9);
      EXPECT_NEAR(s.value(static_cast<int>(k), T[k + 1]), Z[k + 1], 1e-9);
    }
  }
}

// No tension is the natural cubic spline, the profile editor's curve at flexibility 1
// (which works in floats).
TEST(TensionSpline, NoTensionIsTheNaturalCubicSpline) {
  std::vector<float> xa(T.begin(), T.end()), ya(Z.begin(), Z.end()), y2(T.size()), work(T.size());
  spline(xa.data(), ya.data(), static_cast<std::int16_t>(T.size()), y2.data(), work.data(),
         NATURAL_FLEX);
  const TensionSpline s = fitted(0.0);
  for (double x = 0.0; x <= 7.0; x += 0.25) {
    const int k = x < 1.5 ? 0 : x < 2.0 ? 1 : x < 4.0 ? 2 : 3;
    float expected = 0;
    splint(xa.data(), ya.data(), y2.data(), static_cast<std::int16_t>(T.size()),
           static_cast<float>(x), expected);
    EXPECT_NEAR(s.value(k, x), expected, 1e-4) << x;
  }
}

// How far the curve strays from the straight lines between the nodes.
double bending(const TensionSpline& s) {
  double most = 0;
  for (int k = 0; k + 1 < static_cast<int>(T.size()); ++k) {
    for (double w = 0.05; w < 1; w += 0.05) {
      const double x = T[k] + w * (T[k + 1] - T[k]);
      most = std::max(most, std::fabs(s.value(k, x) - (Z[k] + w * (Z[k + 1] - Z[k]))));
    }
  }
  return most;
}

// The tension moves the curve from the cubic towards the straight lines, and infinite
// tension is the straight lines themselves. The evaluation changes form at s h = 0.05
// and 40; the values stay continuous across both.
TEST(TensionSpline, TensionStraightensTheCurve) {
  const double cubic = bending(fitted(0.0));
  EXPECT_GT(cubic, 1.0);
  EXPECT_LT(bending(fitted(2.0)), 0.5 * cubic);
  EXPECT_LT(bending(fitted(400.0)), 0.01 * cubic);
  EXPECT_NEAR(bending(fitted(std::numeric_limits<double>::infinity())), 0.0, 1e-12);
  for (double edge : {0.05, 40.0}) {
    // interval 2 is 2 wide: s h crosses the edge at s = edge / 2
    const double below = fitted(edge / 2 * (1 - 1e-9)).value(2, 3.3);
    const double above = fitted(edge / 2 * (1 + 1e-9)).value(2, 3.3);
    EXPECT_NEAR(below, above, 1e-6) << edge;
  }
}

TEST(TensionSpline, TwoNodesAreAStraightLine) {
  TensionSpline s;
  s.fit({1.0, 3.0}, {5.0, 9.0}, {0.0});
  EXPECT_DOUBLE_EQ(s.value(0, 2.0), 7.0);
}

}  // namespace
