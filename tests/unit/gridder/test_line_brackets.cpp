#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "gridder/line_brackets.h"

namespace {

constexpr double INTERVAL = 20;

// What a line's crossings say at a node between two of them.
TEST(LineBrackets, RangeBetweenTwoCrossings) {
  const struct {
    std::vector<double> t, z;
    double x;
    double lo, hi;
  } cases[] = {
      {{0, 4, 8}, {0, 20, 40}, 2, 0, 20},           // neighbouring levels: between them
      {{0, 4, 8}, {40, 20, 0}, 6, 0, 20},           // falling the same
      {{0, 4, 8, 12}, {0, 20, 20, 0}, 6, 0, 40},    // a hilltop: within an interval
      {{0, 4, 8, 12}, {40, 20, 20, 40}, 6, 0, 40},  // a valley floor: the same
      {{0, 4, 8}, {0, 20, 40}, 4, 0, 20},           // on a crossing: the interval before it
      // Levels an interval or more apart: a contour the line does not see lies between.
      {{0, 4}, {0, 60}, 2, -HUGE_VAL, HUGE_VAL},
      // Neighbouring levels farther apart than the widest bracket: a gap in the data.
      {{0, WIDEST_BRACKET + 1}, {0, 20}, 8, -HUGE_VAL, HUGE_VAL},
      {{0, WIDEST_BRACKET}, {0, 20}, 8, 0, 20},
      // Flat intervals keep their range however wide (a summit in a wide ring).
      {{0, 100}, {20, 20}, 50, 0, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.z) + " at " + std::to_string(c.x));
    LineBrackets b;
    b.set(c.t, c.z, INTERVAL, 1.0);
    int k = 0;
    const std::optional<Bracket> r = b.at(c.x, k);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->lo, c.lo);
    EXPECT_EQ(r->hi, c.hi);
  }
}

// The ground unit scales the widest bracket: node steps of half a unit reach twice as far.
TEST(LineBrackets, WidestBracketIsOnTheGround) {
  LineBrackets b;
  b.set({0, 2 * WIDEST_BRACKET}, {0, 20}, INTERVAL, 0.5);
  int k = 0;
  EXPECT_EQ(b.at(10, k)->hi, 20);
  b.set({0, 2 * WIDEST_BRACKET}, {0, 20}, INTERVAL, 1.0);
  EXPECT_EQ(b.at(10, k)->hi, HUGE_VAL);
}

// Outside the first and last crossings, and on a line of fewer than two, nothing is said;
// a walk along the line finds every interval from any start.
TEST(LineBrackets, OutsideTheCrossingsAndWalks) {
  LineBrackets b;
  b.set({1, 3, 5, 7, 9}, {0, 20, 40, 60, 80}, INTERVAL, 1.0);
  int k = 0;
  EXPECT_FALSE(b.at(0.5, k));
  EXPECT_FALSE(b.at(9.5, k));
  for (int start : {0, 3, 99, -5}) {
    for (double x = 1; x <= 9; x += 0.5) {
      k = start;
      const std::optional<Bracket> r = b.at(x, k);
      ASSERT_TRUE(r);
      EXPECT_LE(b.t()[k], x);
      EXPECT_GE(b.t()[k + 1], x);
      EXPECT_EQ(r->lo, b.z()[k]);
    }
  }
  LineBrackets one;
  one.set({2}, {20}, INTERVAL, 1.0);
  k = 0;
  EXPECT_FALSE(one.at(2, k));
}

}  // namespace
