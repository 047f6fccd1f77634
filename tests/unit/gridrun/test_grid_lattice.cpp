#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/kit.h"
#include "graphics/video.h"
#include "gridrun/grid_lattice.h"
#include "platform/headless.h"
#include "tests/support/headless_screen.h"

namespace {

// A 640 x 480 screen whose every pixel holds its own small pattern value.
void start_screen() {
  start_headless_screen(25, "idle 1000\n");
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      kit::set_colour((x * 7 + y * 3) % 251);
      kit::point(x, y);
    }
  }
}

std::vector<std::uint8_t> screen_pixels() {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(screen_width) * screen_height);
  kit::get_block(p.data(), 0, screen_width - 1, 0, screen_height - 1);
  return p;
}

struct Lattice {
  int x0, y0, w, h, sx, sy;
};

// Whether the lattice leaves the pixel inverted: on a row run or a column run, not both.
bool inverted(const Lattice& l, int x, int y) {
  if (l.sx < 1 || l.sy < 1) return false;
  if (x < l.x0 || x >= l.x0 + l.w || y < l.y0 || y >= l.y0 + l.h) return false;
  const bool on_row = l.sx > 1 && (y - l.y0) % l.sy == 0;
  const bool on_column = l.sy > 1 && (x - l.x0) % l.sx == 0;
  return on_row != on_column;
}

int count_inverted(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                   const Lattice& l) {
  int n = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * screen_width + x;
      const std::uint8_t want =
          inverted(l, x, y) ? static_cast<std::uint8_t>(~before[i]) : before[i];
      EXPECT_EQ(after[i], want) << "pixel " << x << "," << y;
      if (after[i] != want) return -1;
      if (after[i] != before[i]) ++n;
    }
  }
  return n;
}

TEST(XorGrid, InvertsRowAndColumnRunsAndUndoesItself) {
  struct Case {
    Lattice l;
    int inverted_pixels;
  } cases[] = {
      // 7 rows of 30 and 8 columns of 31, less the 7 x 8 crossings counted twice.
      {{10, 20, 30, 31, 4, 5}, 7 * 30 + 8 * 31 - 2 * 7 * 8},
      {{10, 20, 30, 31, 1, 5}, 30 * 31},  // spacing 1 across: every column run, all of it
      {{10, 20, 30, 31, 4, 1}, 30 * 31},  // spacing 1 down: every row run
      {{10, 20, 30, 31, 1, 1}, 0},
      {{10, 20, 30, 31, 0, 5}, 0},
      {{10, 20, 30, 31, 4, -2}, 0},
      {{0, 0, 640, 480, 8, 8}, 60 * 640 + 80 * 480 - 2 * 60 * 80},
      {{5, 5, 1, 1, 3, 3}, 0},  // the one corner pixel lies on a row and a column
  };
  for (const Case& c : cases) {
    start_screen();
    const auto before = screen_pixels();
    const Lattice& l = c.l;
    xor_grid(l.x0, l.y0, l.w, l.h, l.sx, l.sy);
    const auto after = screen_pixels();
    EXPECT_EQ(count_inverted(before, after, l), c.inverted_pixels)
        << l.x0 << "," << l.y0 << " " << l.w << "x" << l.h << " spacing " << l.sx << "," << l.sy;
    xor_grid(l.x0, l.y0, l.w, l.h, l.sx, l.sy);
    EXPECT_EQ(screen_pixels(), before) << "twice restores, spacing " << l.sx << "," << l.sy;
  }
}

TEST(XorGrid, RowRunsOffTheScreenAreLeftOutWholeColumnsClipped) {
  start_screen();
  const auto before = screen_pixels();
  // Sticks out right and below: the rows are refused as whole runs, the columns keep
  // their on-screen parts.
  xor_grid(600, 470, 100, 50, 10, 4);
  const auto after = screen_pixels();
  int changed = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * screen_width + x;
      const bool column = x >= 600 && (x - 600) % 10 == 0 && y >= 470;
      EXPECT_EQ(after[i], column ? static_cast<std::uint8_t>(~before[i]) : before[i])
          << x << "," << y;
      changed += after[i] != before[i];
    }
  }
  EXPECT_EQ(changed, 4 * 10);
  xor_grid(600, 470, 100, 50, 10, 4);
  EXPECT_EQ(screen_pixels(), before);
}

TEST(XorGrid, SixteenColourModeInvertsWithinTheMask) {
  start_headless_screen(18, "idle 1000\n");
  kit::set_colour(5);
  kit::point(3, 3);
  xor_grid(3, 3, 4, 4, 2, 2);  // (3,3) lies on a row and a column: left alone
  EXPECT_EQ(kit::read_pixel(3, 3), 5);
  EXPECT_EQ(kit::read_pixel(4, 3), 15);
  EXPECT_EQ(kit::read_pixel(3, 4), 15);
  xor_grid(3, 3, 4, 4, 2, 2);
  EXPECT_EQ(kit::read_pixel(4, 3), 0);
}

}  // namespace
