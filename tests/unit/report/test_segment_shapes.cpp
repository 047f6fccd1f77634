// Faults of one segment's own course: spikes and edges that cross other edges of the
// segment, found alike however long the segments checked before with the same buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "report/segment_shapes.h"

namespace {

// A line of many short edges along x from (0, 0): a contour's own spacing.
std::vector<PixelPoint> straight(int n, double y = 0) {
  std::vector<PixelPoint> line;
  for (int k = 0; k < n; ++k) line.push_back({0.5 * k, y});
  return line;
}

struct ShapeCase {
  const char* what;
  std::vector<PixelPoint> line;
  std::vector<ShapeFault> expected;
};

std::vector<ShapeCase> shape_cases() {
  std::vector<ShapeCase> cases;
  cases.push_back({"a bow tie crosses itself once, in its middle",
                   {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
                   {{false, {5, 5}, 0}}});
  cases.push_back({"a closed square: its first and last edges meet as neighbours",
                   {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
                   {}});
  // A long straight run that loops back over itself: two crossings of the loop's edges
  // with the run, far apart along the line, each inside an edge of the run.
  std::vector<PixelPoint> loop = straight(41);
  for (const PixelPoint& p : {PixelPoint{20, 5}, PixelPoint{15.25, 5}, PixelPoint{15.25, -5},
                              PixelPoint{12.25, -5}, PixelPoint{12.25, 5}})
    loop.push_back(p);
  cases.push_back(
      {"a loop tied into a line", loop, {{false, {12.25, 0}, 0}, {false, {15.25, 0}, 0}}});
  cases.push_back({"a straight line", straight(200), {}});
  return cases;
}

void expect_faults(const std::vector<ShapeFault>& found, const std::vector<ShapeFault>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].spike, expected[i].spike);
    EXPECT_NEAR(found[i].at.x, expected[i].at.x, 1e-9);
    EXPECT_NEAR(found[i].at.y, expected[i].at.y, 1e-9);
  }
}

TEST(SegmentShapes, CrossingsAreFoundAfterLinesOfAnyLength) {
  // A wide zigzag of thousands of edges in between: the cells it filled are not those
  // of the next line.
  std::vector<PixelPoint> zigzag;
  for (int k = 0; k < 5000; ++k) zigzag.push_back({0.3 * k, (k % 2) * 0.4 + 2.0});
  for (const ShapeCase& c : shape_cases()) {
    SCOPED_TRACE(c.what);
    std::vector<ShapeFault> first, after;
    find_shape_faults(c.line, 0.5, first);
    // The same buffers through a long line and then this one.
    ShapeScratch scratch;
    std::vector<ShapeFault> ignored;
    find_shape_faults(zigzag, 0.5, ignored, scratch);
    find_shape_faults(c.line, 0.5, after, scratch);
    expect_faults(first, c.expected);
    ASSERT_EQ(after.size(), first.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].spike, first[i].spike);
      EXPECT_EQ(after[i].at.x, first[i].at.x);
      EXPECT_EQ(after[i].at.y, first[i].at.y);
    }
  }
}

TEST(SegmentShapes, AVertexThatTurnsBackOnLongEdgesIsASpike) {
  std::vector<PixelPoint> line = straight(41);
  line.insert(line.begin() + 21, PixelPoint{10.25, 30});
  std::vector<ShapeFault> found;
  find_shape_faults(line, 0.5, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].spike);
  EXPECT_EQ(found[0].at.x, 10.25);
  EXPECT_EQ(found[0].at.y, 30);
  EXPECT_NEAR(found[0].size, 30, 1e-9);
}

}  // namespace
