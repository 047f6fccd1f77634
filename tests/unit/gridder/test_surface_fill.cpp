#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gridder/surface_fill.h"

namespace {

// Points of the plane z = 3 u + 2 v: a few on every row at fractional places, some on
// the last row, so that every level's last row of cells takes two rows of points.
std::vector<SurfacePoint> plane_points(int rows, int cols) {
  std::vector<SurfacePoint> points;
  for (int i = 0; i < rows; ++i) {
    for (const float f : {0.0f, 0.25f, 0.5f}) {
      const float u = std::fmin(static_cast<float>(i) + f, static_cast<float>(rows - 1));
      for (const float v : {0.5f, static_cast<float>(cols) / 2.3f, static_cast<float>(cols - 1)}) {
        points.push_back({u, v - f, 3 * u + 2 * (v - f)});
      }
    }
  }
  return points;
}

bool same(const SurfacePoint& a, const SurfacePoint& b) {
  return a.u == b.u && a.v == b.v && a.z == b.z;
}

// The solver takes its points row by row; points given in another order are put in
// row order first, keeping their order within a row, so the surface is the same bytes.
TEST(SurfaceFill, PointsInAnyOrderGiveTheSameSurface) {
  constexpr int ROWS = 37, COLS = 29;
  const std::vector<SurfacePoint> ordered = plane_points(ROWS, COLS);
  // Rows from the south, each row's points in their order.
  std::vector<SurfacePoint> shuffled;
  for (int r = ROWS - 1; r >= 0; --r) {
    for (const SurfacePoint& s : ordered) {
      if (point_row(s, ROWS) == r) shuffled.push_back(s);
    }
  }
  ASSERT_FALSE(same(shuffled.front(), ordered.front()));

  std::vector<SurfacePoint> reordered = shuffled;
  order_by_row(reordered, ROWS);
  ASSERT_EQ(reordered.size(), ordered.size());
  for (std::size_t k = 0; k < ordered.size(); ++k) EXPECT_TRUE(same(reordered[k], ordered[k])) << k;

  SurfaceProblem p;
  p.rows = ROWS;
  p.cols = COLS;
  p.interval = 10;
  p.lo.assign(ROWS * COLS, -HUGE_VALF);
  p.hi.assign(ROWS * COLS, HUGE_VALF);
  p.points = ordered;
  const std::vector<float> a = fill_surface(p);
  p.points = shuffled;
  const std::vector<float> b = fill_surface(p);
  ASSERT_EQ(a.size(), static_cast<std::size_t>(ROWS * COLS));
  EXPECT_EQ(a, b);
  // The plane itself, not just any surface twice.
  for (const int i : {0, 18, 36}) {
    for (const int j : {0, 14, 28}) {
      EXPECT_NEAR(a[static_cast<std::size_t>(i) * COLS + j], 3 * i + 2 * j, 0.05) << i << " " << j;
    }
  }
}

// Every coarser grid's misfit is made from the finer grid's, whichever axis is halved and
// however the sides divide, and the full grid gets only a few sweeps of its own: a coarse
// grid that misplaced its points would leave its error in the answer. A plane is every
// grid's exact answer, so it must come back at every node.
TEST(SurfaceFill, APlaneComesBackOnEveryShapeOfGrid) {
  const struct {
    int rows, cols;
    double aspect;
  } cases[] = {
      {101, 67, 1}, {64, 200, 1}, {200, 64, 1}, {7, 301, 1}, {301, 7, 1}, {90, 90, 0.3}, {90, 90, 3.7},
  };
  for (const auto& c : cases) {
    SurfaceProblem p;
    p.rows = c.rows;
    p.cols = c.cols;
    p.aspect = c.aspect;
    p.interval = 10;
    p.threads = 3;
    p.lo.assign(static_cast<std::size_t>(c.rows) * c.cols, -HUGE_VALF);
    p.hi.assign(static_cast<std::size_t>(c.rows) * c.cols, HUGE_VALF);
    // Points strewn over the whole grid, off the nodes, the last row and column included.
    for (int i = 0; i < c.rows; i += 3) {
      for (int j = 0; j < c.cols; j += 4) {
        const float u = std::fmin(static_cast<float>(i) + 0.37f, static_cast<float>(c.rows - 1));
        const float v = std::fmin(static_cast<float>(j) + 0.61f, static_cast<float>(c.cols - 1));
        p.points.push_back({u, v, 3 * u + 2 * v});
      }
    }
    const std::vector<float> z = fill_surface(p);
    ASSERT_EQ(z.size(), static_cast<std::size_t>(c.rows) * c.cols);
    double worst = 0;
    for (int i = 0; i < c.rows; ++i) {
      for (int j = 0; j < c.cols; ++j) {
        worst = std::max(worst, std::fabs(z[static_cast<std::size_t>(i) * c.cols + j] - (3.0 * i + 2.0 * j)));
      }
    }
    EXPECT_LT(worst, 0.05) << c.rows << " x " << c.cols << " aspect " << c.aspect;
  }
}

// Ordering in runs on several threads gives one thread's order: rows ascending, each
// row's points in the order given (the points are numbered through z).
TEST(SurfaceFill, OrderByRowKeepsTheGivenOrderOnAnyNumberOfThreads) {
  constexpr int ROWS = 257;
  std::vector<SurfacePoint> given;
  unsigned x = 12345;
  for (int k = 0; k < 100000; ++k) {
    x = x * 1103515245u + 12345u;
    const float u = static_cast<float>((x >> 8) % (ROWS * 4)) / 4.0f;  // some past the last row
    given.push_back({u, 0.5f, static_cast<float>(k)});
  }
  std::vector<SurfacePoint> expected = given;
  std::stable_sort(expected.begin(), expected.end(), [](const SurfacePoint& a, const SurfacePoint& b) {
    return point_row(a, ROWS) < point_row(b, ROWS);
  });
  for (const int threads : {1, 2, 5, 15}) {
    std::vector<SurfacePoint> points = given;
    order_by_row(points, ROWS, threads);
    ASSERT_EQ(points.size(), expected.size()) << threads;
    for (std::size_t k = 0; k < points.size(); ++k) {
      ASSERT_TRUE(same(points[k], expected[k])) << threads << " threads, at " << k;
    }
  }
}

}  // namespace

// A level's team may halve between runs of its sweeps (its members kept waiting for each
// other); the bands are cut anew each time, and the surface must still be one thread's,
// every node the same bits, on levels that stop at their sweep count and at the tolerance.
TEST(SurfaceFill, ATeamThatHalvesMidLevelGivesOneThreadsSurface) {
  constexpr int ROWS = 131, COLS = 127;
  SurfaceProblem p;
  p.rows = ROWS;
  p.cols = COLS;
  p.interval = 10;
  p.tension = 1e-3;
  p.lo.assign(ROWS * COLS, -HUGE_VALF);
  p.hi.assign(ROWS * COLS, HUGE_VALF);
  // A hill and a trough, so that every level has work for all its sweeps; a band of
  // bounded nodes, so that some moves meet their range.
  for (int i = 0; i < ROWS; i += 2) {
    for (int j = 0; j < COLS; j += 3) {
      const float u = static_cast<float>(i) + 0.3f, v = static_cast<float>(j) + 0.7f;
      const float z = 40 * std::sin(u / 19) * std::cos(v / 23) + 0.1f * v;
      p.points.push_back({std::fmin(u, ROWS - 1.0f), std::fmin(v, COLS - 1.0f), z});
    }
  }
  for (int j = 0; j < COLS; ++j) {
    p.lo[60 * COLS + j] = -5;
    p.hi[60 * COLS + j] = 5;
  }
  p.threads = 1;
  const std::vector<float> alone = fill_surface(p);
  ASSERT_EQ(alone.size(), static_cast<std::size_t>(ROWS * COLS));
  const struct {
    int threads;
    bool shrink;
  } cases[] = {{8, false}, {8, true}, {3, true}};
  for (const auto& c : cases) {
    p.threads = c.threads;
    const bool before = shrink_teams_always(c.shrink);
    const std::vector<float> z = fill_surface(p);
    shrink_teams_always(before);
    ASSERT_EQ(z.size(), alone.size());
    int differ = 0, first = -1;
    for (std::size_t k = 0; k < z.size(); ++k) {
      if (std::memcmp(&z[k], &alone[k], sizeof(float)) != 0 && differ++ == 0) first = static_cast<int>(k);
    }
    EXPECT_EQ(differ, 0) << c.threads << " threads, shrinking " << c.shrink << ": first at node " << first;
  }
}
