#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
