#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <utility>
#include <vector>

#include "gridder/diagonal_crossings.h"
#include "tests/support/dataset_fixture.h"

namespace {

using Found = std::vector<std::pair<float, float>>;  // position (u), Z

Found found(const std::vector<Crossing>& line) {
  Found f;
  for (const Crossing& c : line) f.emplace_back(c.pos, c.z);
  return f;
}

// Grid 46 N 10 E, 0.25 x 0.5 degrees, 9 x 5 lines: node (u, v) at 46 - u / 4, 10 + v / 2.
const GridGeometry GRID{46, 10, 0.25, 0.5, 9, 5};

// A segment from node (0, 0) to node (4, 2), through node (2, 1) by way of a vertex, and
// a second one from node (8, 4) along its falling diagonal, off the grid.
TEST(DiagonalCrossings, VerticesOnALineCountOnceAndEdgesCrossStrictly) {
  const std::string base = fixture_folder("diagonals") + "/D";
  write_dataset(base, {{100, {{46.0f, 10.0f}, {45.5f, 10.5f}, {45.0f, 11.0f}}},
                       {120, {{44.0f, 12.0f}, {43.0f, 14.0f}}}});
  const DiagonalCrossings d = find_diagonal_crossings(Dataset(base), GRID);
  ASSERT_EQ(d.falling.size(), 13u);
  ASSERT_EQ(d.rising.size(), 13u);
  // u - v: 0 at the start, 1 at the middle vertex, 2 at the end (lines 4, 5, 6); the
  // second segment lies on u - v = 4 (line 8): both its points are crossings.
  EXPECT_EQ(found(d.falling[4]), (Found{{0.0f, 100.0f}}));
  EXPECT_EQ(found(d.falling[5]), (Found{{2.0f, 100.0f}}));
  EXPECT_EQ(found(d.falling[6]), (Found{{4.0f, 100.0f}}));
  EXPECT_EQ(found(d.falling[8]), (Found{{8.0f, 120.0f}, {12.0f, 120.0f}}));
  for (int line : {0, 1, 2, 3, 7, 9, 10, 11, 12}) EXPECT_TRUE(d.falling[line].empty()) << line;
  // u + v: 0, 3 (the middle vertex) and 6, with 1, 2, 4, 5 crossed between; the second
  // segment from 12 onwards leaves the grid's lines (0..12) at once.
  EXPECT_EQ(found(d.rising[0]), (Found{{0.0f, 100.0f}}));
  EXPECT_EQ(found(d.rising[1]), (Found{{2.0f / 3, 100.0f}}));
  EXPECT_EQ(found(d.rising[3]), (Found{{2.0f, 100.0f}}));
  EXPECT_EQ(found(d.rising[5]), (Found{{10.0f / 3, 100.0f}}));
  EXPECT_EQ(found(d.rising[12]), (Found{{8.0f, 120.0f}}));
  for (int line : {7, 8, 9, 10, 11}) EXPECT_TRUE(d.rising[line].empty()) << line;
}

// Rings around 45 N 10 E, large enough a file to be read by several threads: the same
// crossings, in the same order, as one thread's walk finds them.
TEST(DiagonalCrossings, ManyThreadsFindWhatOneFinds) {
  const std::string base = fixture_folder("diagonal-threads") + "/R";
  std::vector<FixtureSegment> rings;
  for (int k = 1; k <= 120; ++k) {
    FixtureSegment s{10 * k, {}};
    for (int p = 0; p <= 400; ++p) {
      const double a = 2 * 3.14159265358979 * (p % 400) / 400, r = 0.003 * k;
      s.points.emplace_back(static_cast<float>(45 + r * std::sin(a)),
                            static_cast<float>(10 + 1.4 * r * std::cos(a)));
    }
    rings.push_back(std::move(s));
  }
  write_dataset(base, rings);
  const GridGeometry grid{45.4, 9.45, 0.004, 0.005, 201, 221};
  const Dataset data(base);
  const DiagonalCrossings all = find_diagonal_crossings(data, grid);
  cpu_set_t mine, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const DiagonalCrossings single = find_diagonal_crossings(data, grid);
  ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
  std::size_t crossings = 0;
  const auto same = [&](const std::vector<std::vector<Crossing>>& a,
                        const std::vector<std::vector<Crossing>>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t line = 0; line < a.size(); ++line) {
      ASSERT_EQ(a[line].size(), b[line].size()) << line;
      for (std::size_t k = 0; k < a[line].size(); ++k) {
        EXPECT_EQ(a[line][k].pos, b[line][k].pos);
        EXPECT_EQ(a[line][k].z, b[line][k].z);
        EXPECT_EQ(a[line][k].segment, b[line][k].segment);
      }
      crossings += a[line].size();
    }
  };
  same(all.falling, single.falling);
  same(all.rising, single.rising);
  EXPECT_GT(crossings, 20000u);
}

}  // namespace
