#include <gtest/gtest.h>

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

}  // namespace
