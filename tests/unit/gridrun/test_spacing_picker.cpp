/*
 * Drives the spacing picker with scripted mouse and key input over a known frame and checks what
 * it returns and what it draws. The pointer's position on the screen is the spacing it offers, so
 * moving to (20, 12) and clicking left means 20 by 12 pixels. Snapshots taken by the script show
 * the lattice during picking; the live screen is read after the picker returns. Both are compared
 * with images the helpers compute pixel by pixel from the spacing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/kit.h"
#include "gridrun/spacing_picker.h"
#include "platform/mouse_driver.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/gridrun/gridrun_fixture.h"

namespace {

// Both ends of each range are included, hence the -1. The pixels are used row by row, with (x, y)
// at y * screen_width + x.
std::vector<std::uint8_t> screen_pixels() {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(screen_width) * screen_height);
  kit::get_block(p.data(), 0, screen_width - 1, 0, screen_height - 1);
  return p;
}

// The plain background with an arm-5 crosshair at (x, y), as the picker leaves it.
std::vector<std::uint8_t> background_with_crosshair(int x, int y) {
  // The centre pixel keeps the background. Arms are cut off at the top and left edges only, so a
  // caller must keep x + 5 and y + 5 on the screen.
  std::vector<std::uint8_t> p(static_cast<std::size_t>(screen_width) * screen_height,
                              MAP_BACKGROUND);
  for (int d = -5; d <= 5; ++d) {
    if (d == 0) continue;
    if (y + d >= 0) p[static_cast<std::size_t>(y + d) * screen_width + x] = 255;
    if (x + d >= 0) p[static_cast<std::size_t>(y) * screen_width + x + d] = 255;
  }
  return p;
}

// Pixel of a snapshot taken with the lattice of spacing (gx, gy) drawn over the frame.
std::uint8_t lattice_pixel(int x, int y, int gx, int gy) {
  const FrameRectangle r = frame_rectangle(known_frame());
  if (x < r.x0 || x >= r.x0 + r.w || y < r.y0 || y >= r.y0 + r.h) return MAP_BACKGROUND;
  const bool row = gx > 1 && (y - r.y0) % gy == 0;
  const bool column = gy > 1 && (x - r.x0) % gx == 0;
  return row != column ? static_cast<std::uint8_t>(~MAP_BACKGROUND) : MAP_BACKGROUND;
}

void expect_lattice(const std::string& png, int gx, int gy) {
  const IndexedImage image = read_indexed_png(png);
  ASSERT_EQ(image.width, 640) << png;
  const FrameRectangle r = frame_rectangle(known_frame());
  // The margin of 2 pixels catches lines that run past the rectangle. The crosshairs in these
  // tests stay well above and to the left of this region, so they need no allowance.
  for (int y = r.y0 - 2; y < r.y0 + r.h + 2; ++y) {
    for (int x = r.x0 - 2; x < r.x0 + r.w + 2; ++x) {
      ASSERT_EQ(image.at(x, y), lattice_pixel(x, y, gx, gy)) << x << "," << y << " " << png;
    }
  }
}

// The size counts both border lines: columns 100 to 300 make 201.
TEST(FrameRectangle, CornersOfTheFrameOnTheScreen) {
  const FrameRectangle r = frame_rectangle(known_frame());
  EXPECT_EQ(r.x0, 100);
  EXPECT_EQ(r.y0, 200);
  EXPECT_EQ(r.w, 201);
  EXPECT_EQ(r.h, 201);
}

TEST(SpacingPicker, RightClickAtOnceKeepsEightByEight) {
  TempDir dir;
  start_graphics("snap " + dir.file("start.png") + "\nclick right\nidle 100\n");
  const GridSpacing s = pick_grid_spacing(known_frame());
  EXPECT_EQ(s.gx, 8);
  EXPECT_EQ(s.gy, 8);
  expect_lattice(dir.file("start.png"), 8, 8);
  // The lattice is gone, the crosshair stays where the pointer was placed.
  EXPECT_EQ(screen_pixels(), background_with_crosshair(8, 8));
  EXPECT_EQ(platform::pointer_state().x, 8);
  EXPECT_EQ(platform::pointer_state().y, 8);
}

// Enter acts as the left button and Esc as the right. In the first case the right click at (40,
// 30) ends the picking without applying that position, so 20 x 12 is returned. The last case takes
// its snapshot with the button still down, so the press applies the spacing, not the release.
TEST(SpacingPicker, OnlyALeftClickAppliesAndTheLastOneCounts) {
  struct Case {
    const char* script;  // LATTICE: a snapshot while picking
    int lx, ly;          // spacing of the lattice in that snapshot
    int gx, gy;          // spacing returned
    int cx, cy;          // where the crosshair is left
  } cases[] = {
      {R"(move 20 12
idle 2
click left
idle 4
snap LATTICE
move 40 30
idle 2
click right
)",
       20, 12, 20, 12, 40, 30},
      {R"(move 16 10
key Enter
idle 4
snap LATTICE
move 33 3
key Enter
move 50 50
key Esc
)",
       16, 10, 33, 3, 50, 50},
      // The middle button is both flags: it applies and ends.
      {"move 30 9\nidle 4\nsnap LATTICE\nclick middle\n", 8, 8, 30, 9, 30, 9},
      {R"(move 25 14
press left
idle 4
snap LATTICE
release left
move 60 60
idle 2
key Esc
)",
       25, 14, 25, 14, 60, 60},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string script = c.script;
    // The script must contain the word, whose 7 letters give way to the path of this case's
    // snapshot.
    script.replace(script.find("LATTICE"), 7, dir.file("lattice.png"));
    start_graphics(script + "idle 100\n");
    const GridSpacing s = pick_grid_spacing(known_frame());
    EXPECT_EQ(s.gx, c.gx) << c.script;
    EXPECT_EQ(s.gy, c.gy) << c.script;
    expect_lattice(dir.file("lattice.png"), c.lx, c.ly);
    EXPECT_EQ(screen_pixels(), background_with_crosshair(c.cx, c.cy)) << c.script;
  }
}

TEST(SpacingPicker, LatticeFollowsTheAppliedSpacing) {
  TempDir dir;
  start_graphics("move 20 12\nidle 2\nclick left\nidle 4\nsnap " + dir.file("a.png") +
                 "\nmove 7 5\nidle 4\nsnap " + dir.file("b.png") + "\nclick left\nidle 4\nsnap " +
                 dir.file("c.png") + "\nclick right\nidle 100\n");
  const GridSpacing s = pick_grid_spacing(known_frame());
  EXPECT_EQ(s.gx, 7);
  EXPECT_EQ(s.gy, 5);
  expect_lattice(dir.file("a.png"), 20, 12);
  expect_lattice(dir.file("b.png"), 20, 12);  // moving alone changes nothing
  // A remnant of the 20 x 12 lattice would fail here, so this also checks that the old lattice is
  // taken off before the new one is drawn.
  expect_lattice(dir.file("c.png"), 7, 5);
}

// Each axis is raised to 1 separately, so (0, 9) gives 1 x 9. At 1 x 1 the snapshot must show
// plain background, at 1 x 9 a fully inverted rectangle.
TEST(SpacingPicker, TopLeftCornerClampsToOnePixel) {
  struct Case {
    const char* move;
    int gx, gy;
  } cases[] = {
      {"move 0 0", 1, 1},
      {"move 0 9", 1, 9},
      {"move 9 0", 9, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    start_graphics(std::string(c.move) + "\nidle 2\nclick left\nidle 4\nsnap " +
                   dir.file("clamped.png") + "\nclick right\nidle 100\n");
    const GridSpacing s = pick_grid_spacing(known_frame());
    EXPECT_EQ(s.gx, c.gx) << c.move;
    EXPECT_EQ(s.gy, c.gy) << c.move;
    // The pointer itself is moved off the edge.
    EXPECT_EQ(platform::pointer_state().x, c.gx) << c.move;
    EXPECT_EQ(platform::pointer_state().y, c.gy) << c.move;
    expect_lattice(dir.file("clamped.png"), c.gx, c.gy);
    EXPECT_EQ(screen_pixels(), background_with_crosshair(c.gx, c.gy)) << c.move;
  }
}

TEST(SpacingPicker, SpacingOneInvertsTheWholeRectangle) {
  TempDir dir;
  start_graphics("move 1 40\nidle 2\nclick left\nidle 4\nsnap " + dir.file("one.png") +
                 "\nclick right\nidle 100\n");
  pick_grid_spacing(known_frame());
  const IndexedImage image = read_indexed_png(dir.file("one.png"));
  ASSERT_EQ(image.width, 640);
  int inverted = 0;
  for (int y = 0; y < 480; ++y) {
    // ~15 is the int -16, so the cast is needed to get the pixel value 240. The whole screen is
    // counted, and the crosshair's 255 does not add to the total.
    for (int x = 0; x < 640; ++x) inverted += image.at(x, y) == static_cast<std::uint8_t>(~15);
  }
  EXPECT_EQ(inverted, 201 * 201);
}

}  // namespace
