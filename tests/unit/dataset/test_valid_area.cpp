/*
 * Draws contours on a headless 640 by 480 screen and checks, pixel by pixel, what valid_area() and
 * mark_segments() leave there. The valid_area() tests draw their shapes directly in colour 7. The
 * MarkSegments tests write a dataset first, read its header into a MapFrame and use that frame to
 * draw and to find the pixels to check. The two halves meet in one test, where valid_area() runs
 * on a screen that mark_segments() has already redrawn.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "mapdraw/mark_segments.h"
#include "mapdraw/valid_area.h"
#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/headless_screen.h"
#include "tests/support/run_child.h"

namespace {

// Colour 15 covers the whole screen, so a pixel of another colour was put there by the code under
// test or by the test's own drawing.
void start_640() {
  start_headless_screen();
  load_system_palette();
  fill_rect(15, 0, 0, 640, 480);
}

// Joins neighbouring points in colour 7, the contour colour. The shape is closed only if the last
// point repeats the first; fewer than two points draw nothing.
void polyline(const std::vector<std::pair<int, int>>& pts) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    draw_line(pts[i].first, pts[i].second, pts[i - 1].first, pts[i - 1].second, 7);
  }
}

// A closed U: two arms joined at the bottom, with a notch open at the top.
void draw_u() {
  polyline(
      {{10, 10}, {20, 10}, {20, 40}, {40, 40}, {40, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}});
}

// Row 20 meets the contour at x 10, 20, 40 and 50, so (30, 20) lies between crossings. Column 30
// meets it only at y 40 and 50, both below that point, so it stays at 12 and does not become 13.
TEST(ValidArea, RowsThenColumnsPaintTheBracketedArea) {
  start_640();
  draw_u();
  valid_area();
  const struct {
    int x, y, colour;
    const char* where;
  } cases[] = {
      {15, 30, 13, "inside an arm: row and column both cross the contour"},
      {30, 45, 13, "inside the base"},
      {30, 20, 12, "in the notch: only the row brackets it"},
      {30, 40, 7, "the contour itself"},
      {5, 30, 15, "left of the contour"},
      {60, 30, 15, "right of the contour"},
      {30, 5, 15, "above"},
      {30, 55, 15, "below"},
  };
  for (const auto& c : cases) EXPECT_EQ(get_pixel(c.x, c.y), c.colour) << c.where;
}

// Row 100 has a single pixel of colour 7, which has no partner to bracket an area with; row 300
// has only colour 3, which does not count as contour.
TEST(ValidArea, RowsWithOneOrNoContourPixelStayAsTheyAre) {
  start_640();
  put_pixel(100, 100, 7);
  put_pixel(200, 300, 3);
  const auto before = screen_pixels();
  valid_area();
  EXPECT_EQ(screen_pixels(), before);
}

// The second pass meets colours 12 and 13 from the first and must not take them for contour or
// ground. The triangle shares no row or column with the U.
TEST(ValidArea, TwiceEqualsOnce) {
  start_640();
  draw_u();
  polyline({{300, 200}, {400, 220}, {350, 400}, {300, 200}});
  valid_area();
  const auto once = screen_pixels();
  valid_area();
  EXPECT_EQ(screen_pixels(), once);
}

class MarkSegments : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("marks");
    base = dir + "/SITE";
  }
  // The dataset must be on disk before read_hdr() reads it, and the screen is started first
  // because its width and height go into the frame.
  MapFrame frame_of(const std::vector<FixtureSegment>& segments) {
    write_dataset(base, segments);
    start_640();
    MapFrame f;
    read_hdr(base, f, screen_width, screen_height);
    return f;
  }
  std::string dir, base;
};

TEST_F(MarkSegments, ThenValidAreaChangesNothing) {
  const MapFrame f =
      frame_of({{100, {{44.5f, 10.5f}, {44.5f, 11.5f}, {45.5f, 11.5f}, {44.5f, 10.5f}}},
                {110, {{44.0f, 10.0f}, {46.0f, 12.0f}}}});
  draw_map(f, base);
  mark_segments(f, base);
  const auto marked = screen_pixels();
  int contour = 0, red = 0;
  for (auto p : marked) {
    contour += p == 7;
    red += p == 5;
  }
  EXPECT_EQ(contour, 0) << "every contour pixel redrawn";
  // Guards the check above, which a blank screen would also pass.
  EXPECT_GT(red, 100);
  // With no pixel of colour 7 left, valid_area() has nothing to bracket.
  valid_area();
  EXPECT_EQ(screen_pixels(), marked);
}

TEST_F(MarkSegments, EndsMarkedOnceForClosedTwiceForOpen) {
  const MapFrame f =
      frame_of({{1, {{45.9f, 11.9f}}},
                {2, {{44.5f, 10.5f}, {44.5f, 11.5f}, {45.5f, 11.5f}, {44.5f, 10.5f}}},
                {3, {{44.2f, 10.1f}, {45.8f, 10.4f}}}});
  mark_segments(f, base);
  auto at = [&](float lat, float lon) {
    return get_pixel(frame_column(f, lon), frame_row(f, lat));
  };
  EXPECT_EQ(at(45.9f, 11.9f), 4) << "a one-point segment gets only its mark";
  EXPECT_EQ(at(44.5f, 10.5f), 4) << "the closed ring's one mark";
  EXPECT_EQ(at(44.5f, 11.5f), 5) << "a middle point is just red";
  EXPECT_EQ(at(44.2f, 10.1f), 4);
  EXPECT_EQ(at(45.8f, 10.4f), 4);
  int white = 0;
  // One mark for the single point, one for the ring and two for the open line make 4.
  for (auto p : screen_pixels()) white += p == 4;
  EXPECT_EQ(white, 4);
}

TEST_F(MarkSegments, APointWithoutAPositionBreaksTheLineAsOnTheMap) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const MapFrame f = frame_of({{1, {{44.5f, 10.5f}, {nan, 11.0f}, {45.5f, 11.5f}, {45.5f, 10.5f}}},
                               {2, {{44.2f, 10.2f}, {44.8f, nan}, {45.8f, 11.8f}, {45.0f, 11.0f}}},
                               {3, {{nan, nan}, {44.1f, 11.9f}, {45.9f, 11.9f}, {nan, 10.0f}}}});
  draw_map(f, base);
  // Pixels are kept as row * 640 + column, the order of screen_pixels(), so the map and the marked
  // screen compare as sets.
  std::set<int> expected;
  const auto map = screen_pixels();
  for (std::size_t i = 0; i < map.size(); ++i)
    if (map[i] == 7) expected.insert(static_cast<int>(i));
  // The ends with a position get their marks, on the map's line or alone.
  const std::set<int> ends = {frame_row(f, 44.5f) * 640 + frame_column(f, 10.5f),
                              frame_row(f, 45.5f) * 640 + frame_column(f, 10.5f),
                              frame_row(f, 44.2f) * 640 + frame_column(f, 10.2f),
                              frame_row(f, 45.0f) * 640 + frame_column(f, 11.0f)};
  expected.insert(ends.begin(), ends.end());
  mark_segments(f, base);
  // Colour 4 or 5 must cover exactly the map's line pixels plus the ends, and colour 4 the ends
  // alone. Segment 3 has no position at either end, so it gets a line but no mark.
  std::set<int> marked, marks;
  const auto shown = screen_pixels();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == 4 || shown[i] == 5) marked.insert(static_cast<int>(i));
    if (shown[i] == 4) marks.insert(static_cast<int>(i));
  }
  EXPECT_EQ(marked, expected);
  EXPECT_EQ(marks, ends);
}

TEST_F(MarkSegments, MissingPointFileEndsInTextMode) {
  const MapFrame f = frame_of({{1, {{45.0f, 11.0f}}}});
  // Removed after frame_of(), which writes the file and needs the header that stays. The call runs
  // in a child because it ends the process with status 1.
  std::remove((base + ".bin").c_str());
  const ChildResult r = run_child([&] { mark_segments(f, base); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could no open '" + base + ".bin' to read.\n\n");
}

}  // namespace
