/*
 * Checks the cubic spline behind a profile curve: spline() computes second derivatives at the
 * nodes, and splint(), splint_bracket() and splint_bracket_all() evaluate the curve from them.
 * Small fits with values worked out by hand pin down the flexibility factor, the verdicts and the
 * distances. Larger random fits are compared bit for bit with a plain sweep and bisection kept
 * here as the reference. The batch function is in turn held to the results of the single-sample
 * one. Calls that may end the program run in a child process, where exit status and output can be
 * compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "section/spline.h"
#include "tests/support/run_child.h"

namespace {

// Owns the nodes and the result of one spline() call; the constructor does the fit, so y2 must be
// ready before at() or bracket() is used. xa is declared first because y2 and work take their
// sizes from it. y2 starts at 123 so that an entry spline() fails to write shows up in a
// comparison. The node count is passed as a 16-bit integer, which limits a fit to 32767 nodes.
struct Fit {
  std::vector<float> xa, ya, y2, work;
  explicit Fit(std::vector<float> x, std::vector<float> y, float flex = 1.0f)
      : xa(std::move(x)), ya(std::move(y)), y2(xa.size(), 123.0f), work(xa.size()) {
    spline(xa.data(), ya.data(), n(), y2.data(), work.data(), flex);
  }
  std::int16_t n() const { return static_cast<std::int16_t>(xa.size()); }
  float at(float x) const {
    float out = 0;
    splint(xa.data(), ya.data(), y2.data(), n(), x, out);
    return out;
  }
  struct Bracketed {
    std::int16_t r;
    float out, dist;
  };
  // Gathers the return value and both output arguments of splint_bracket. The verdict r is 1 for
  // an accepted sample, -1 for one where the curve strays from its bracket and 0 where there is no
  // value.
  Bracketed bracket(float x, float tol) const {
    Bracketed b{};
    b.r = splint_bracket(xa.data(), ya.data(), y2.data(), n(), x, b.out, b.dist, tol);
    return b;
  }
};

TEST(Spline, FlexibilityScalesTheBending) {
  struct Case {
    float flex;
    float at_half;
    float y2_middle;
  } cases[] = {
      {0.0f, 5.0f, 0.0f},      // straight lines
      {1.0f, 6.875f, -30.0f},  // the natural cubic spline
      {0.5f, 5.9375f, -15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flex);
    // With f = 1 the middle value is 6 * (-10 - 10) / 2 / 2 = -30. Halfway along a bracket the
    // curve adds 0.375 * 30 / 6 = 1.875 to the straight line's 5, which gives 6.875; f = 0.5
    // halves that bend to 0.9375.
    const Fit f({0, 1, 2}, {0, 10, 0}, c.flex);
    EXPECT_EQ(f.at(0.5f), c.at_half);
    EXPECT_EQ(f.at(1.5f), c.at_half);
    EXPECT_EQ(f.y2, (std::vector<float>{0, c.y2_middle, 0}));
  }
}

TEST(Spline, FlexibilityIsFoldedIntoEveryStep) {
  // Unit spacing, so sig = 0.5 at every step. The sweep by hand:
  //   f = 1:   u = 0, -30, 40, -42.857143    y2 = 0, -42.857143, 51.428571, -42.857143, 0
  //   f = 0.5: u = 0, -15, 18, -18.482143    y2 = 0, -20.732143, 22.928571, -18.482143, 0
  // The carried sig*u[i-1] is scaled again at every step, so f = 0.5 is not half of f = 1.
  const std::vector<float> x = {0, 1, 2, 3, 4}, y = {0, 10, 0, 10, 0};
  const Fit natural(x, y, 1.0f);
  const Fit half(x, y, 0.5f);
  EXPECT_FLOAT_EQ(natural.y2[1], -300.0f / 7.0f);
  EXPECT_FLOAT_EQ(natural.y2[2], 360.0f / 7.0f);
  EXPECT_FLOAT_EQ(natural.y2[3], -300.0f / 7.0f);
  // Step 2 by hand: p = 0.5 * -0.25 + 2 = 1.875, and (60 + 0.5 * 15) / 1.875 * 0.5 = 18. Scaling
  // only the finished f = 1 value of 40 would give 20 instead.
  EXPECT_FLOAT_EQ(half.work[2], 18.0f);
  EXPECT_FLOAT_EQ(half.work[3], -18.482143f);
  // Equal to work[3], because the back substitution starts from the zero at the last node.
  EXPECT_FLOAT_EQ(half.y2[3], -18.482143f);
  EXPECT_FLOAT_EQ(half.y2[2], 22.928571f);
  EXPECT_FLOAT_EQ(half.y2[1], -20.732143f);
}

TEST(Spline, NaturalEnds) {
  // Uneven spacing, and data that either runs steeply into the ends or is flat there: the end
  // values must be zero in both cases.
  for (const std::vector<float>& y : {std::vector<float>{3, -1, 4, 1, 5}, {0, 0, 100, 0, 0}}) {
    const Fit f({0, 1, 2.5f, 3, 7}, y);
    EXPECT_EQ(f.y2.front(), 0.0f);
    EXPECT_EQ(f.y2.back(), 0.0f);
  }
  // With one or two nodes there is no inner node to sweep, yet the prefilled 123 must still be
  // replaced by zeros.
  const Fit one({2}, {9});
  EXPECT_EQ(one.y2, std::vector<float>{0});
  const Fit two({2, 3}, {9, 1});
  EXPECT_EQ(two.y2, (std::vector<float>{0, 0}));
}

TEST(Spline, NodesComeBackExactly) {
  const Fit f({0, 1, 2.5f, 3, 7}, {3, -1, 4, 1, 5});
  for (std::size_t i = 0; i < f.xa.size(); ++i) {
    SCOPED_TRACE(i);
    // Exact equality is fair here: at a node one weight is 1 and the other 0, and the cubic term
    // vanishes because 1 * 1 - 1 = 0.
    EXPECT_EQ(f.at(f.xa[i]), f.ya[i]);
    const auto b = f.bracket(f.xa[i], 1.0f);
    EXPECT_EQ(b.r, 1);
    EXPECT_EQ(b.out, f.ya[i]);
    EXPECT_EQ(b.dist, 0.0f);
  }
}

TEST(Spline, BracketOutsideTheNodes) {
  const Fit three({0, 1, 2}, {0, 10, 0});
  const Fit two({0, 2}, {0, 10});
  // The fits are held by reference, so they have to be declared before the table and outlive it.
  struct Case {
    const char* name;
    const Fit& fit;
    float x;
    std::int16_t r;
  } cases[] = {
      {"two nodes", two, 1.0f, 0},
      {"just below the first", three, -1e-7f, 0},
      {"just above the last", three, 2.0000002f, 0},
      {"far outside", three, -50.0f, 0},
      {"first node", three, 0.0f, 1},
      {"last node", three, 2.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = c.fit.bracket(c.x, 1.0f);
    EXPECT_EQ(b.r, c.r);
    if (c.r == 0) {
      // A caller that ignores the verdict can still recognise a sample without a value by NO_VALUE
      // or by the negative distance.
      EXPECT_EQ(b.out, NO_VALUE);
      EXPECT_EQ(b.out, -9999.0f);
      EXPECT_EQ(b.dist, -1.0f);
    }
  }
}

TEST(Spline, DistanceToTheNearerNode) {
  // The wide middle bracket 1..3 separates the distance from the fraction of the bracket: x = 1.5
  // is 0.5 from node 1, although only a quarter of the way along. No two neighbouring values are
  // equal, so the hundredfold distance of flat brackets stays out of this test.
  const Fit f({0, 1, 3, 4}, {0, 10, 20, 30});
  struct Case {
    float x, dist;
  } cases[] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {1.5f, 0.5f}, {2.0f, 1.0f}, {2.75f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(f.bracket(c.x, 1.0f).dist, c.dist);
  }
}

TEST(Spline, FlatBracketUsesToleranceAndHundredfoldDistance) {
  // Symmetric nodes: y2 = 0, -12, -12, 0, so between the two nodes of Z 10 the curve is
  // 11.5 at 1.5 and 11.125 at 1.25.
  const Fit f({0, 1, 2, 3}, {0, 10, 10, 0});
  struct Case {
    float x, tol;
    std::int16_t r;
    float out, dist;
  } cases[] = {
      {1.5f, 1.5f, 1, 11.5f, 50.0f},  // bound included
      {1.5f, 1.49f, -1, 11.5f, 50.0f},    {1.5f, 1000.0f, 1, 11.5f, 50.0f},
      {1.25f, 1.125f, 1, 11.125f, 25.0f}, {1.25f, 0.0f, -1, 11.125f, 25.0f},
      {1.75f, 1.0f, -1, 11.125f, 25.0f},  {1.0f, 0.0f, 1, 10.0f, 0.0f},  // the node itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " tol " << c.tol);
    const auto b = f.bracket(c.x, c.tol);
    EXPECT_EQ(b.r, c.r);
    EXPECT_EQ(b.out, c.out);
    EXPECT_EQ(b.dist, c.dist);
  }
}

TEST(Spline, OvershootOnlyWhereTheCurveLeavesItsBracket) {
  // Natural spline of these nodes: y2 = 0, -10.8, -13.8, 0. Between the rising pair
  // (1, 10) and (2, 10.5) the curve stays below 10.5 up to about 1.085 and then rises to
  // 11.79 at 1.5; the rising pair 0..1 and the falling pair 2..3 stay inside.
  const Fit f({0, 1, 2, 3}, {0, 10, 10.5f, 0});
  struct Case {
    float x;
    std::int16_t r;
  } cases[] = {
      {0.5f, 1},  {1.0f, 1},   {1.02f, 1}, {1.05f, 1}, {1.15f, -1},
      {1.5f, -1}, {1.95f, -1}, {2.0f, 1},  {2.5f, 1},  {3.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // The tolerance of 1000 has no say here: it applies to flat brackets, so a sloping bracket
    // that is overshot is still refused.
    EXPECT_EQ(f.bracket(c.x, 1000.0f).r, c.r);
  }
  EXPECT_NEAR(f.at(1.5f), 11.7875f, 1e-4f);
}

// The sweep and the bisection exactly as first written, step by step through memory.
void spline_as_written(const float* xa, const float* ya, int n, float f, float* y2, float* u) {
  y2[0] = 0.0f;
  u[0] = 0.0f;
  for (int i = 1; i < n - 1; ++i) {
    const float sig = (xa[i] - xa[i - 1]) / (xa[i + 1] - xa[i - 1]);
    const float p = static_cast<float>(sig * y2[i - 1] + 2.0);
    y2[i] = static_cast<float>((sig - 1.0) / p);
    const float d =
        (ya[i + 1] - ya[i]) / (xa[i + 1] - xa[i]) - (ya[i] - ya[i - 1]) / (xa[i] - xa[i - 1]);
    u[i] = static_cast<float>(((6.0 * d / (xa[i + 1] - xa[i - 1])) - sig * u[i - 1]) / p * f);
  }
  y2[n - 1] = 0.0f;
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

// Needs at least two nodes and returns a bracket from 0 to n - 2, so klo + 1 is a valid index. A
// position equal to an inner node goes to the bracket above it: nodes 0, 1, 2 with x = 1 give 1.
// The last node stays in the last bracket, and a NaN ends there too, since its comparison is false
// every time.
int bisect_as_written(const float* xa, int n, float x) {
  int klo = 0, khi = n - 1;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (xa[k] > x) {
      khi = k;
    } else {
      klo = k;
    }
  }
  return klo;
}

// Stricter than ==, since 0 and -0 differ, but two NaNs match whatever their payload.
bool same_bits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Nodes as a profile gives them (increasing, Z a level up or down), and also shuffled
// positions, which the bisection walks just the same.
std::vector<float> positions(std::mt19937& rng, int n, bool increasing) {
  std::uniform_real_distribution<float> gap(0.01f, 3.0f);
  std::vector<float> x(n);
  float at = -50.0f;
  // A running sum from -50. Steps of at least 0.01 stay larger than the float spacing even at the
  // far end of 30000 nodes, so no two positions coincide.
  for (float& v : x) v = at += gap(rng);
  if (!increasing) std::shuffle(x.begin(), x.end(), rng);
  return x;
}

TEST(Spline, SweepIsTheWrittenOneToTheBit) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> level(-40, 40);
  for (const int n : {3, 4, 7, 100, 2000}) {
    for (const float flex : {1.0f, 0.5f, 0.37f, 0.0f}) {
      SCOPED_TRACE(testing::Message() << n << " nodes, flex " << flex);
      const std::vector<float> x = positions(rng, n, true);
      std::vector<float> y(n);
      // Multiples of 25 from -1000 to 1000, so neighbouring nodes are sometimes level.
      for (float& v : y) v = 25.0f * static_cast<float>(level(rng));
      const Fit fit(x, y, flex);
      std::vector<float> y2(n), u(n);
      spline_as_written(x.data(), y.data(), n, flex, y2.data(), u.data());
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(same_bits(fit.y2[i], y2[i])) << i << ": " << fit.y2[i] << " " << y2[i];
        // The reference leaves the last work entry unset, so it is not compared.
        if (i < n - 1) {
          ASSERT_TRUE(same_bits(fit.work[i], u[i])) << i;
        }
      }
    }
  }
}

TEST(Spline, BracketIsThePlainBisectionInAnyOrder) {
  std::mt19937 rng(5);
  std::vector<Fit> fits;
  for (const int n : {3, 5, 64, 2000}) {
    // This makes eight fits, two for each node count, so a search can be followed by one over
    // equally many nodes in different positions.
    for (const bool increasing : {true, false}) {
      std::vector<float> y(n);
      for (float& v : y) v = std::uniform_real_distribution<float>(0, 100)(rng);
      fits.emplace_back(positions(rng, n, increasing), y);
    }
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int order = 0; order < 3; ++order) {
    // A curve's samples from one fit after another; then the fits at random, so that a
    // search starts from the steps of another fit's search over as many nodes.
    std::vector<int> which;
    // 577 samples in a row go to one fit; the 16 blocks pass over the eight fits twice.
    for (int s = 0; s < 577 * 16; ++s) which.push_back(s / 577 % static_cast<int>(fits.size()));
    if (order == 2) std::shuffle(which.begin(), which.end(), rng);
    for (int s = 0; s < static_cast<int>(which.size()); ++s) {
      const Fit& f = fits[which[s]];
      const float lo = *std::min_element(f.xa.begin(), f.xa.end());
      const float hi = *std::max_element(f.xa.begin(), f.xa.end());
      // Increasing, decreasing or scattered samples, the nodes themselves and a NaN.
      float x = order == 0   ? lo + (hi - lo) * static_cast<float>(s % 577) / 576
                : order == 1 ? hi - (hi - lo) * static_cast<float>(s % 577) / 576
                             : std::uniform_real_distribution<float>(lo, hi)(rng);
      if (s % 97 == 0) x = f.xa[s % f.xa.size()];
      // Placed after the node choice, so sample 0, which meets both conditions, is a NaN.
      if (s % 211 == 0) x = nan;
      SCOPED_TRACE(testing::Message() << "order " << order << ", sample " << s << ", x " << x);
      const int k = bisect_as_written(f.xa.data(), f.n(), x);
      const float h = f.xa[k + 1] - f.xa[k];
      const float a = (f.xa[k + 1] - x) / h, b = (x - f.xa[k]) / h;
      // The grouping and the double constants are part of the expected result, because the
      // comparison is to the bit.
      const auto want =
          static_cast<float>(a * f.ya[k] + b * f.ya[k + 1] +
                             ((a * a - 1.0) * a * f.y2[k] + (b * b - 1.0) * b * f.y2[k + 1]) *
                                 (h * h) * 0.16666666666666666);
      ASSERT_TRUE(same_bits(f.at(x), want)) << f.at(x) << " " << want;
      // splint() gives a value for any x, but splint_bracket() gives none outside the first and
      // last node. In a shuffled fit the range from lo to hi can reach beyond those two, and a NaN
      // fails this test as well.
      if (x >= f.xa[0] && x <= f.xa[f.n() - 1]) {
        const float out = f.bracket(x, 1.0f).out;
        ASSERT_TRUE(same_bits(out, want)) << out << " " << want;
      }
    }
  }
}

TEST(Spline, EverySampleOfACurveIsSplintBracketsOwn) {
  std::mt19937 rng(17);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const int n : {3, 8, 12, 30, 144, 2000, 30000}) {
    for (const int kind : {0, 1, 2}) {  // increasing, shuffled, with repeated positions
      std::vector<float> x = positions(rng, n, kind != 1);
      if (kind == 2) {
        // Starting at 2 and stopping before the last node leaves the first and the last bracket
        // with a width. The repeats make spline() divide by zero, so y2 may hold infinities or
        // NaNs that both functions must carry alike.
        for (int i = 2; i + 1 < n; i += 7) x[i] = x[i - 1];
      }
      std::vector<float> y(n);
      // Seven levels make flat brackets common, and their step of 25 equals the tolerance used
      // below.
      for (float& v : y) v = 25.0f * static_cast<float>(std::uniform_int_distribution<int>(-3, 3)(rng));
      const Fit f(x, y);
      const float lo = *std::min_element(x.begin(), x.end());
      const float hi = *std::max_element(x.begin(), x.end());
      for (int order = 0; order < 3; ++order) {
        // A curve's samples past both ends, backwards, or scattered; nodes and NaNs. The
        // count leaves 0 to 3 samples over from groups of four.
        const int count = 577 + (kind * 3 + order) % 4;
        std::vector<float> xs(count);
        for (int j = 0; j < count; ++j) {
          const float t = static_cast<float>(j) / static_cast<float>(count - 1);
          xs[j] = order == 0   ? lo - 1 + (hi - lo + 2) * t
                  : order == 1 ? hi - (hi - lo) * t
                               : std::uniform_real_distribution<float>(lo, hi)(rng);
          if (j % 41 == 0) xs[j] = x[j % n];
          if (j % 163 == 0) xs[j] = nan;
        }
        std::vector<CurveSample> all(xs.size());
        // Both ways run in a child first, since a bad bracket would end the test program itself.
        // They must agree on how they end and on what they print.
        const ChildResult batch = run_child([&] {
          splint_bracket_all(f.xa.data(), f.ya.data(), f.y2.data(), f.n(), xs.data(), count,
                             all.data(), 25.0f);
        });
        const ChildResult single = run_child([&] {
          for (const float v : xs) f.bracket(v, 25.0f);
        });
        SCOPED_TRACE(testing::Message() << n << " nodes, kind " << kind << ", order " << order
                                        << ", " << count << " samples");
        ASSERT_EQ(batch.status, single.status);
        ASSERT_EQ(batch.out, single.out);
        if (single.status != 0) continue;  // a zero-width bracket: the same message
        // Called again in this process, because results written by the child are not visible here.
        splint_bracket_all(f.xa.data(), f.ya.data(), f.y2.data(), f.n(), xs.data(), count,
                           all.data(), 25.0f);
        for (int j = 0; j < count; ++j) {
          const Fit::Bracketed b = f.bracket(xs[j], 25.0f);
          ASSERT_EQ(all[j].verdict, b.r) << j;
          ASSERT_TRUE(same_bits(all[j].value, b.out)) << j << ": " << all[j].value << " " << b.out;
          ASSERT_TRUE(same_bits(all[j].dist, b.dist)) << j;
        }
      }
    }
  }
}

TEST(Spline, SamplesTakenFourAtATimeAreSplintBracketsOwn) {
  // Rising, flat and falling brackets.
  const Fit f({0, 1, 2, 3, 5, 8}, {0, 10, 10, 4, 7, 7});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The smallest float above the top node, which has to be refused although the search puts it in
  // the last bracket.
  const float past_top = std::nextafter(8.0f, 9.0f);
  std::vector<std::vector<float>> cases = {
      {},
      {0.5f},
      {0.5f, 0.6f},
      {0.5f, 0.6f, 0.7f},
      {0.1f, 0.2f, 0.3f, 0.4f},                    // one bracket
      {0.5f, 1.5f, 2.5f, 4.0f},                    // four brackets
      {0.9f, 1.0f, 1.1f, 2.0f},                    // nodes: the next bracket's lower end
      {0.0f, 0.0f, 0.0f, 0.0f},                    // the bottom node
      {8.0f, 8.0f, 8.0f, 8.0f},                    // the top node, in the last bracket
      {7.9f, 8.0f, past_top, 8.0f},                // just past the top
      {7.9f, 7.9f, 7.9f, 7.9f, 8.0f, past_top, 8.0f, 8.0f},  // ... from the last bracket
      {4.0f, 3.0f, 2.0f, 1.0f},                    // backwards
      {7.0f, 0.5f, 7.0f, 0.5f},                    // to and fro
      {7.0f, 6.5f, 0.1f, 0.2f, 0.3f, 0.4f},        // back to the start, then one bracket
      {0.1f, 0.2f, 0.3f, 0.4f, 0.5f},              // a group and one over
      {2.1f, 2.2f, 2.3f, 2.4f, 2.5f, 2.6f, 2.7f},  // a group and three over
      {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f},
  };
  // A sample outside the nodes or of no number in each lane of a group.
  for (const float bad : {-1.0f, 9.0f, nan, -std::numeric_limits<float>::infinity()}) {
    for (int lane = 0; lane < 4; ++lane) {
      // Five samples make one full group and one left over. A bad sample must not change the
      // results of its neighbours in the group or of the sample after it.
      std::vector<float> xs = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
      xs[lane] = bad;
      cases.push_back(xs);
    }
  }
  for (const std::vector<float>& xs : cases) {
    for (const float tol : {0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(xs) << ", tol " << tol);
      // The prefilled verdict 7 is none that bracket() returns, so a sample the batch skips is
      // noticed. For the empty case the call only has to return.
      std::vector<CurveSample> all(xs.size(), CurveSample{123.0f, 123.0f, 7});
      splint_bracket_all(f.xa.data(), f.ya.data(), f.y2.data(), f.n(), xs.data(),
                         static_cast<int>(xs.size()), all.data(), tol);
      for (std::size_t j = 0; j < xs.size(); ++j) {
        const Fit::Bracketed b = f.bracket(xs[j], tol);
        EXPECT_EQ(all[j].verdict, b.r) << j;
        EXPECT_TRUE(same_bits(all[j].value, b.out)) << j << ": " << all[j].value << " " << b.out;
        EXPECT_TRUE(same_bits(all[j].dist, b.dist)) << j << ": " << all[j].dist << " " << b.dist;
      }
    }
  }
}

TEST(Spline, ZeroWidthBracketEndsTheProgram) {
  // At x = 2 the search passes nodes 1 and 2, neither being greater than x, and ends in the
  // bracket 2..2 of width zero.
  const std::vector<float> xa = {0, 1, 2, 2}, ya = {0, 10, 20, 30};
  std::vector<float> y2(4, 0.0f);  // spline() itself would divide by the zero width
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which == 0   ? "splint"
                 : which == 1 ? "splint_bracket"
                 : which == 2 ? "splint_bracket_all"
                              : "splint_bracket_all, the fourth of four samples");
    const ChildResult r = run_child([&] {
      float out = 0, dist = 0;
      const float x = 2.0f;
      // The first three samples lie in sound brackets, so the fourth alone has to end the program,
      // from the last lane of a group.
      const float xs[4] = {0.5f, 1.0f, 1.5f, x};
      CurveSample sample[4] = {};
      if (which == 0)
        splint(xa.data(), ya.data(), y2.data(), 4, x, out);
      else if (which == 1)
        splint_bracket(xa.data(), ya.data(), y2.data(), 4, x, out, dist, 1.0f);
      else if (which == 2)
        splint_bracket_all(xa.data(), ya.data(), y2.data(), 4, &x, 1, sample, 1.0f);
      else
        splint_bracket_all(xa.data(), ya.data(), y2.data(), 4, xs, 4, sample, 1.0f);
    });
    EXPECT_EQ(r.status, 1);
    // The text names splint() whichever of the three functions found the bad bracket.
    EXPECT_EQ(r.out, "Bad XA input to routine 'splint()'\n\n");
  }
  // Inside the range the same nodes still evaluate.
  const ChildResult inside = run_child([&] {
    float out = 0;
    splint(xa.data(), ya.data(), y2.data(), 4, 0.5f, out);
    // With y2 all zero the curve is a straight line, so 0.5 gives 5. The child reports a wrong
    // value through its exit status, 7, which differs from the 1 of a bad bracket.
    if (out != 5.0f) std::_Exit(7);
  });
  EXPECT_EQ(inside.status, 0);
}

}  // namespace
