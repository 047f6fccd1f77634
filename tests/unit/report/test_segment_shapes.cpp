// Faults of one segment's own course: spikes and edges that cross other edges of the
// segment, found alike however long the segments checked before with the same buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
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

// A run of edges 0.5 long along x to (10, 0), a vertex v, a second point b, and a run on
// along x from b: the median edge is 0.5, so a spike's edges must be longer than 1.5.
std::vector<PixelPoint> tipped(PixelPoint v, PixelPoint b) {
  std::vector<PixelPoint> line = straight(21);
  line.push_back(v);
  for (int k = 0; k < 20; ++k) line.push_back({b.x + 0.5 * k, b.y});
  return line;
}

TEST(SegmentShapes, ASpikeTurnsBackFarOnEdgesLongerThanThreeOfTheLines) {
  const double deg = M_PI / 180;
  const struct {
    const char* what;
    std::vector<PixelPoint> line;
    double min_edge;
    bool spike;
    double size;  // the tip's height over its neighbours' edge
  } cases[] = {
      {"edges of 1.6, out and back", tipped({10.25, std::sqrt(1.6 * 1.6 - 0.0625)}, {10.5, 0}),
       0.5, true, std::sqrt(1.6 * 1.6 - 0.0625)},
      {"edges of 1.4 are a bend", tipped({10.25, std::sqrt(1.4 * 1.4 - 0.0625)}, {10.5, 0}), 0.5,
       false, 0},
      {"edges of 1.6 but shorter than the least edge asked for",
       tipped({10.25, std::sqrt(1.6 * 1.6 - 0.0625)}, {10.5, 0}), 2, false, 0},
      {"back short along a long edge", tipped({10.25, 30}, {10.3, 29.5}), 0.5, false, 0},
      {"turned back by 155 degrees",
       tipped({10, 30}, {10 + 30 * std::sin(25 * deg), 30 - 30 * std::cos(25 * deg)}), 0.5, true,
       30 * std::cos(12.5 * deg)},  // legs of 30 about an apex of 25 degrees
      {"turned back by 140 degrees",
       tipped({10, 30}, {10 + 30 * std::sin(40 * deg), 30 - 30 * std::cos(40 * deg)}), 0.5, false,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ShapeFault> found;
    find_shape_faults(c.line, c.min_edge, found);
    ASSERT_EQ(found.size(), c.spike ? 1u : 0u);
    if (!c.spike) continue;
    EXPECT_TRUE(found[0].spike);
    EXPECT_EQ(found[0].at.x, c.line[21].x);
    EXPECT_EQ(found[0].at.y, c.line[21].y);
    EXPECT_NEAR(found[0].size, c.size, 1e-9);
  }
}

// Every crossing of a line with whole-numbered corners, by testing every pair of edges:
// the orientations are exact, so a crossing inside both edges is exactly a sign change.
// Edges longer than `longest` are left out (the check tests an edge across much of the
// map with none).
std::vector<PixelPoint> every_crossing(const std::vector<PixelPoint>& line,
                                       double longest = HUGE_VAL) {
  const auto side = [](const PixelPoint& a, const PixelPoint& b, const PixelPoint& c) {
    const double o = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return (o > 0) - (o < 0);
  };
  const std::size_t edges = line.size() - 1;
  const bool closed = line.front().x == line.back().x && line.front().y == line.back().y;
  std::vector<bool> too_long(edges);
  for (std::size_t i = 0; i < edges; ++i)
    too_long[i] = std::hypot(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y) > longest;
  std::vector<PixelPoint> at;
  for (std::size_t j = 0; j < edges; ++j) {
    for (std::size_t i = j + 2; i < edges; ++i) {
      if (closed && j == 0 && i == edges - 1) continue;
      const PixelPoint &a = line[j], &b = line[j + 1], &c = line[i], &d = line[i + 1];
      if (too_long[j] || too_long[i]) continue;
      if (side(a, b, c) * side(a, b, d) >= 0 || side(c, d, a) * side(c, d, b) >= 0) continue;
      const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
      const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / (rx * sy - ry * sx);
      at.push_back({a.x + t * rx, a.y + t * ry});
    }
  }
  return at;
}

// Lines of whole-numbered corners, no two in a row the same.
void add(std::vector<PixelPoint>& line, PixelPoint p) {
  if (line.empty() || p.x != line.back().x || p.y != line.back().y) line.push_back(p);
}

// Random steps of up to `step` along each axis.
std::vector<PixelPoint> scribble(int points, int step, bool closed, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-step, step);
  std::vector<PixelPoint> line{{0, 0}};
  while (static_cast<int>(line.size()) < points)
    add(line, {line.back().x + d(rng), line.back().y + d(rng)});
  if (closed) line.push_back(line.front());
  return line;
}

// Steps of one length that turn a little each time (by `bend` and up to `turn` more),
// rounded: the line runs one way in x and y for many edges at a time.
std::vector<PixelPoint> smooth(int points, double step, double turn, double bend,
                               std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-turn, turn);
  std::vector<PixelPoint> line{{0, 0}};
  double x = 0, y = 0, heading = 0;
  while (static_cast<int>(line.size()) < points) {
    heading += bend + d(rng);
    x += step * std::cos(heading);
    y += step * std::sin(heading);
    add(line, {std::round(x), std::round(y)});
  }
  return line;
}

// The line, moved by (dx, dy), with a leap far out and back after every `every` points:
// two edges across much of the map each time, between runs of the line that go on
// from where they left off.
std::vector<PixelPoint> leaping(const std::vector<PixelPoint>& line, double dx, double dy,
                                std::size_t every) {
  std::vector<PixelPoint> out;
  for (std::size_t k = 0; k < line.size(); ++k) {
    out.push_back({line[k].x + dx, line[k].y + dy});
    if (k % every == every - 1) out.push_back({out.back().x + 1e6, out.back().y + 1e6});
  }
  return out;
}

// The line with each point moved by up to `jitter` along each axis: a digitised
// contour's wobble, back and forth within its cells while the line goes one way.
std::vector<PixelPoint> jittered(const std::vector<PixelPoint>& line, int jitter,
                                 std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-jitter, jitter);
  std::vector<PixelPoint> out;
  for (const PixelPoint& p : line) add(out, {p.x + d(rng), p.y + d(rng)});
  return out;
}

// The line in steps along x and then y from each point to the next: a contour traced
// along the sides of a grid's cells.
std::vector<PixelPoint> staircase(const std::vector<PixelPoint>& line) {
  std::vector<PixelPoint> out;
  for (const PixelPoint& p : line) {
    if (!out.empty()) add(out, {p.x, out.back().y});
    add(out, p);
  }
  return out;
}

// A closed curve that loops through itself `lobes` times round (a hypotrochoid).
std::vector<PixelPoint> rose(int points, int lobes) {
  std::vector<PixelPoint> line;
  for (int k = 0; k < points; ++k) {
    const double a = 2 * M_PI * k / points;
    add(line, {std::round(3000 * std::cos(a) + 1700 * std::cos(lobes * a)),
               std::round(3000 * std::sin(a) - 1700 * std::sin(lobes * a))});
  }
  line.push_back(line.front());
  return line;
}

TEST(SegmentShapes, EveryCrossingOfAWanderingLineIsFound) {
  const struct {
    const char* what;
    std::vector<PixelPoint> line;
    double longest = HUGE_VAL;  // longer edges cross nothing
  } cases[] = {
      {"a short scribble", scribble(24, 3, false, 1)},
      {"a scribble over a few cells, again and again", scribble(3000, 1, false, 5)},
      {"a closed scribble", scribble(300, 2, true, 3)},
      {"a smooth line that wanders across its far parts", smooth(3000, 20, 0.3, 0, 2)},
      {"a smooth line that curls round and round", smooth(2000, 20, 0.1, 0.03, 4)},
      {"a closed curve through itself", rose(4000, 4)},
      {"a smooth line that wobbles within its cells, across its far parts",
       jittered(smooth(3000, 12, 0.3, 0, 6), 4, 7)},
      {"a curl that wobbles within its cells", jittered(smooth(2000, 10, 0.1, 0.04, 8), 3, 9)},
      {"a closed staircase through itself", staircase(rose(1500, 4))},
      {"a staircase that wobbles round and round",
       staircase(jittered(smooth(1500, 14, 0.1, 0.03, 10), 2, 11))},
      {"a wandering line that leaps far out and back often",
       leaping(smooth(1500, 20, 0.3, 0, 1), -5e4, -7e4, 5), 1e5},
      {"a wandering line that leaps far out and back now and then",
       leaping(smooth(1500, 20, 0.3, 0, 1), 5e4, -7e4, 13), 1e5},
  };
  ShapeScratch scratch;  // shared, as the walk of a dataset shares it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PixelPoint>& line = c.line;
    std::vector<PixelPoint> expected = every_crossing(line, c.longest);
    std::vector<ShapeFault> found;
    find_shape_faults(line, 1e9, found, scratch);  // no spikes: edges are shorter
    std::vector<PixelPoint> at;
    for (const ShapeFault& f : found) {
      EXPECT_FALSE(f.spike);
      at.push_back(f.at);
    }
    const auto before = [](const PixelPoint& p, const PixelPoint& q) {
      return p.x != q.x ? p.x < q.x : p.y < q.y;
    };
    std::sort(at.begin(), at.end(), before);
    std::sort(expected.begin(), expected.end(), before);
    ASSERT_EQ(at.size(), expected.size());
    EXPECT_GT(expected.size(), 0u);
    for (std::size_t k = 0; k < at.size(); ++k) {
      EXPECT_NEAR(at[k].x, expected[k].x, 1e-9);
      EXPECT_NEAR(at[k].y, expected[k].y, 1e-9);
    }
  }
}

// Two runs of a thousand edges, each one way in x and y, the second back across the
// first a few edges from its end.
TEST(SegmentShapes, LongRunsThatMeetFarAlongTheLineCross) {
  std::vector<PixelPoint> line;
  for (int k = 0; k <= 1000; ++k) line.push_back({0.5 * k, 0.001 * k});
  line.push_back({500.5, 3});
  for (int k = 0; k <= 1000; ++k) line.push_back({500.25 - 0.5 * k * 0.01, 3 - 0.006 * k});
  std::vector<ShapeFault> found;
  find_shape_faults(line, 1e9, found);
  const std::vector<PixelPoint> expected = every_crossing(line);
  ASSERT_EQ(expected.size(), 1u);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].at.x, expected[0].x, 1e-6);
  EXPECT_NEAR(found[0].at.y, expected[0].y, 1e-6);
}

}  // namespace
