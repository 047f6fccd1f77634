#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "profile/spline.h"
#include "tests/support/run_child.h"

namespace {

struct Fit {
  std::vector<float> xa, ya, y2, work;
  explicit Fit(std::vector<float> x, std::vector<float> y, float flex = 1.0f)
      : xa(std::move(x)), ya(std::move(y)), y2(xa.size(), 123.0f), work(xa.size()) {
    spline_flex = flex;
    spline(xa.data(), ya.data(), n(), y2.data(), work.data());
    spline_flex = 1.0f;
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
  EXPECT_FLOAT_EQ(half.work[2], 18.0f);
  EXPECT_FLOAT_EQ(half.work[3], -18.482143f);
  EXPECT_FLOAT_EQ(half.y2[3], -18.482143f);
  EXPECT_FLOAT_EQ(half.y2[2], 22.928571f);
  EXPECT_FLOAT_EQ(half.y2[1], -20.732143f);
}

TEST(Spline, NaturalEnds) {
  for (const std::vector<float>& y : {std::vector<float>{3, -1, 4, 1, 5}, {0, 0, 100, 0, 0}}) {
    const Fit f({0, 1, 2.5f, 3, 7}, y);
    EXPECT_EQ(f.y2.front(), 0.0f);
    EXPECT_EQ(f.y2.back(), 0.0f);
  }
  const Fit one({2}, {9});
  EXPECT_EQ(one.y2, std::vector<float>{0});
  const Fit two({2, 3}, {9, 1});
  EXPECT_EQ(two.y2, (std::vector<float>{0, 0}));
}

TEST(Spline, NodesComeBackExactly) {
  const Fit f({0, 1, 2.5f, 3, 7}, {3, -1, 4, 1, 5});
  for (std::size_t i = 0; i < f.xa.size(); ++i) {
    SCOPED_TRACE(i);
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
      EXPECT_EQ(b.out, NO_VALUE);
      EXPECT_EQ(b.out, -9999.0f);
      EXPECT_EQ(b.dist, -1.0f);
    }
  }
}

TEST(Spline, DistanceToTheNearerNode) {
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
    EXPECT_EQ(f.bracket(c.x, 1000.0f).r, c.r);
  }
  EXPECT_NEAR(f.at(1.5f), 11.7875f, 1e-4f);
}

TEST(Spline, ZeroWidthBracketEndsTheProgram) {
  const std::vector<float> xa = {0, 1, 2, 2}, ya = {0, 10, 20, 30};
  std::vector<float> y2(4, 0.0f);  // spline() itself would divide by the zero width
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which ? "splint_bracket" : "splint");
    const ChildResult r = run_child([&] {
      float out = 0, dist = 0;
      if (which == 0)
        splint(xa.data(), ya.data(), y2.data(), 4, 2.0f, out);
      else
        splint_bracket(xa.data(), ya.data(), y2.data(), 4, 2.0f, out, dist, 1.0f);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Bad XA input to routine 'splint()'\n\n");
  }
  // Inside the range the same nodes still evaluate.
  const ChildResult inside = run_child([&] {
    float out = 0;
    splint(xa.data(), ya.data(), y2.data(), 4, 0.5f, out);
    if (out != 5.0f) std::_Exit(7);
  });
  EXPECT_EQ(inside.status, 0);
}

}  // namespace
