/*
 * Drives zoom_box with scripted key, mouse and idle events on a headless 640x480 screen, then
 * checks the box it hands back and the pixels it shows or leaves. start() draws a known striped
 * picture and returns a copy; run() builds on it, passing a 320x240 box at 160, 120 that zoom_box
 * changes in place. The script must be loaded before zoom_box is entered, and every script here
 * includes the Esc that ends the call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "control/zoom_box.h"
#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/palette.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/mouse_driver.h"
#include "platform/screen_state.h"
#include "tests/support/headless_screen.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

struct Box {
  std::int16_t left, top, width, height;
};

// A 640x480 screen with a recognisable picture: stripes of every colour.
std::vector<std::uint8_t> start(const std::string& script) {
  start_headless_screen(25, script + "idle 100\n");
  has_mouse = 4;
  pointer_start(4);
  load_system_palette();
  // Row y gets colour (y / 3) % 256, so the expected pixels follow from the row: 200 gives 66, 235
  // gives 78, 240 gives 80.
  for (int y = 0; y < 480; ++y) fill_rect((y / 3) % 256, 0, y, 640, 1);
  const auto& fb = platform::screen().fb;
  return {fb.begin(), fb.begin() + 640 * 480};
}

std::vector<std::uint8_t> screen_now() {
  const auto& fb = platform::screen().fb;
  return {fb.begin(), fb.begin() + 640 * 480};
}

Box run(const std::string& script, std::vector<std::uint8_t>* before = nullptr) {
  auto picture = start(script);
  if (before) *before = picture;
  Box b{160, 120, 320, 240};
  zoom_box(MapFrame{}, b.left, b.top, b.width, b.height);
  return b;
}

TEST(ZoomBox, EscAtOnceLeavesBoxAndPictureAsTheyWere) {
  std::vector<std::uint8_t> before;
  const Box b = run("key Esc\n", &before);
  EXPECT_EQ(b.left, 160);
  EXPECT_EQ(b.top, 120);
  EXPECT_EQ(b.width, 320);
  EXPECT_EQ(b.height, 240);
  EXPECT_EQ(screen_now(), before);
}

TEST(ZoomBox, StartsWithBandCrosshairAndPointerPlaced) {
  TempDir dir;
  const std::string first = dir.file("first.png"), moved = dir.file("moved.png");
  // The first snapshot is taken before any poll, the second after the first poll.
  run("snap " + first + "\nidle 5\nsnap " + moved + "\nkey Esc\n");
  const IndexedImage a = read_indexed_png(first);
  ASSERT_EQ(a.width, 640);
  // The band's last column is 160 + 320 - 1 = 479 and its last row 120 + 240 - 1 = 359.
  for (int x : {160, 300, 479}) {
    EXPECT_EQ(a.at(x, 120), 243) << "top row over a dark stripe, x " << x;
    EXPECT_EQ(a.at(x, 359), 243) << "bottom row, x " << x;
  }
  EXPECT_EQ(a.at(160, 200), 243);
  EXPECT_EQ(a.at(479, 200), 243);
  EXPECT_EQ(a.at(480, 200), 66) << "one past the band";
  EXPECT_EQ(a.at(320, 235), 255) << "crosshair arm at the centre";
  EXPECT_EQ(a.at(325, 240), 255);
  EXPECT_EQ(a.at(320, 240), 80) << "the centre itself is never touched";
  const IndexedImage b = read_indexed_png(moved);
  ASSERT_EQ(b.width, 640);
  EXPECT_EQ(b.at(320, 235), 78) << "crosshair gone from the centre";
  EXPECT_EQ(b.at(160, 115), 255) << "crosshair at the pointer, the upper-left corner";
  EXPECT_EQ(b.at(165, 120), 16) << "over the bright band the arm is dark";
  EXPECT_EQ(b.at(170, 120), 243) << "the band stays";
}

TEST(ZoomBox, DragStopsAtTheRightEdge) {
  const Box b = run(R"(press left
idle 2
move 639 120
idle 3
release left
idle 3
key Esc
)");
  // Following the pointer all the way would put left at 639. It stops at 319, where left + width
  // is 639, one short of the screen width.
  EXPECT_EQ(b.left, 640 - 320 - 1);
  EXPECT_EQ(b.top, 120);
  EXPECT_EQ(b.width, 320);
}

TEST(ZoomBox, StretchTowardsTheUpperLeftStopsAtTwoPixels) {
  // Into the lower-right quarter, press, then pull far up and left.
  const Box b = run(R"(idle 3
move 470 350
idle 3
press left
idle 2
move 0 0
idle 3
release left
idle 3
key Esc
)");
  EXPECT_EQ(b.left, 160);
  EXPECT_EQ(b.top, 120);
  // The pull is 470 columns and 350 rows, more than the box's whole size, so both sides meet the
  // lower limit while the upper-left corner stays put.
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.height, 2);
}

TEST(ZoomBox, PressInTheUpperRightQuarterDoesNothing) {
  // The box's centre is 320, 240, so 400, 150 lies right of it and above it.
  const Box b = run(R"(idle 3
move 400 150
idle 3
press left
idle 2
move 600 10
idle 3
release left
idle 3
key Esc
)");
  EXPECT_EQ(b.left, 160);
  EXPECT_EQ(b.top, 120);
  EXPECT_EQ(b.width, 320);
  EXPECT_EQ(b.height, 240);
}

TEST(ZoomBox, BoxTooLargeIsFitted) {
  start("key Esc\n");
  Box b{600, 400, 700, 100};
  zoom_box(MapFrame{}, b.left, b.top, b.width, b.height);
  // Width is cut to the screen first, which leaves 0 as the one possible left. The height of 100
  // is kept, so top becomes 480 - 100 = 380.
  EXPECT_EQ(b.width, 640);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 380);
}

TEST(ZoomBox, MovingAndStretchingLeavesNoStalePixels) {
  std::vector<std::uint8_t> before;
  run(R"(press left
idle 2
move 50 60
move 70 90
release left
idle 2
move 300 300
idle 2
press left
idle 2
move 200 250
move 500 400
release left
idle 2
move 10 10
idle 2
key Esc
)",
      &before);
  EXPECT_EQ(screen_now(), before);
}

}  // namespace
