/*
 * Checks the drawing primitives pixel by pixel against the in-memory screen of the headless
 * platform. The fixture starts a fresh headless screen for each test; a test then draws, and reads
 * the result back either as the list of pixels holding one colour or as a copy of the whole frame.
 * Tests that draw several times clear the frame buffer or repaint the pattern in between, since
 * the screen is shared state that keeps earlier drawing. Crosshair and band tests also check the
 * caller's save buffer, whose byte order ties each draw call to its erase call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/support/headless_screen.h"

namespace {

using Pixel = std::pair<int, int>;
using Pixels = std::vector<Pixel>;

class Draw : public ::testing::Test {
 protected:
  void SetUp() override { start_headless_screen(); }

  // Reads the screen memory directly instead of through get_pixel, so a mistake in get_pixel
  // cannot hide one in a drawing function. There is no range check: x and y must lie on the
  // screen.
  static std::uint8_t at(int x, int y) { return platform::screen().row(y)[x]; }

  // Every pixel of the colour, in row order.
  static Pixels pixels_of(int colour) {
    Pixels out;
    // Rows form the outer loop, so the result is ordered by y and then x. Expected lists must use
    // that order, because the vectors are compared element by element.
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        if (at(x, y) == colour) out.emplace_back(x, y);
      }
    }
    return out;
  }

  static std::vector<std::uint8_t> framebuffer() {
    const auto& fb = platform::screen().fb;
    // Returns a copy, so a frame taken before drawing stays unchanged while the screen is altered.
    // Pixel (x, y) is at index y * 640 + x, which the tests below use to look up old values.
    return {fb.begin(), fb.begin() + screen_width * screen_height};
  }

  // A screen of varied values so that saving and restoring are seen.
  static void pattern() {
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        // Neighbours differ by 7 across and 13 down, modulo 256, so a byte saved or restored one
        // place off shows up. Pixel (10, 20) gets 70 + 260 = 330, which wraps to 74.
        platform::screen().row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
      }
    }
  }
};

// Brings pixels listed in walk order into the row order of pixels_of. The second member is y, so
// it is compared first; a line that rises to the right, such as (0, 3) to (5, 1), would otherwise
// be listed bottom row first.
Pixels sorted(Pixels p) {
  std::sort(p.begin(), p.end(), [](const Pixel& a, const Pixel& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return p;
}

TEST_F(Draw, PutPixelDrawsOnlyValidColoursOnTheScreen) {
  put_pixel(3, 4, 255);
  put_pixel(5, 4, 0);
  // Cut down to eight bits, 256 would become 0 and -1 would become 255. The check for colour 255
  // therefore also shows that -1 was refused and not wrapped.
  put_pixel(6, 4, 256);
  put_pixel(7, 4, -1);
  put_pixel(-1, 0, 9);
  // In a packed frame, column 640 of row 0 has the same address as column 0 of row 1, so a missing
  // x check would show as a stray 9 on the next row.
  put_pixel(640, 0, 9);
  put_pixel(0, 480, 9);
  put_pixel(0, -1, 9);
  EXPECT_EQ(pixels_of(255), (Pixels{{3, 4}}));
  EXPECT_EQ(pixels_of(9), Pixels{});
  EXPECT_EQ(framebuffer(), [] {
    std::vector<std::uint8_t> expected(640 * 480, 0);
    expected[4 * 640 + 3] = 255;
    return expected;
  }());
}

TEST_F(Draw, GetPixelReadsTheScreenAndZeroOffIt) {
  platform::screen().row(0)[0] = 33;
  platform::screen().row(0)[639] = 44;
  platform::screen().row(479)[0] = 55;
  EXPECT_EQ(get_pixel(0, 0), 33);
  EXPECT_EQ(get_pixel(639, 0), 44);
  EXPECT_EQ(get_pixel(0, 479), 55);
  EXPECT_EQ(get_pixel(-1, 0), 0);
  EXPECT_EQ(get_pixel(640, 0), 0);
  EXPECT_EQ(get_pixel(0, 480), 0);
  EXPECT_EQ(get_pixel(0, -1), 0);
}

// One call of fill_rect with the part of it that should appear. Empty results are written as x_lo
// = 1 and x_hi = 0, which keeps the expected list empty.
struct RectCase {
  int x, y, w, h;
  int x_lo, x_hi, y_lo, y_hi;  // filled, inclusive; x_lo > x_hi: nothing
};

TEST_F(Draw, FillRectClipsToTheScreen) {
  // The last two rows use extreme numbers. 2147483000 + 2147483000 does not fit in an int, so the
  // right edge cannot be formed in plain int arithmetic. In the last row the final column is
  // -2147483000 + 2147483647 - 1 = 646, which is past 639, so the fill covers the whole screen.
  const RectCase cases[] = {
      {5, 5, 0, 3, 1, 0, 0, 0},                  // w = 0
      {5, 5, 3, 0, 1, 0, 0, 0},                  // h = 0
      {-10, 2, 20, 2, 0, 9, 2, 3},               // left edge: columns 0..9
      {600, 470, 100, 100, 600, 639, 470, 479},  // past the right and the bottom edge
      {-5, -5, 2, 2, 1, 0, 0, 0},                // wholly above and left
      {640, 0, 5, 5, 1, 0, 0, 0},                // starts right of the screen
      {0, 480, 5, 5, 1, 0, 0, 0},                // starts below the screen
      {10, 10, -3, 4, 1, 0, 0, 0},               // negative width
      {0, 0, 640, 480, 0, 639, 0, 479},          // the whole screen
      {2147483000, 0, 2147483000, 5, 1, 0, 0, 0},
      {-2147483000, -2147483000, 2147483647, 2147483647, 0, 639, 0, 479},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    platform::screen().fb.fill(0);
    fill_rect(6, c.x, c.y, c.w, c.h);
    Pixels expected;
    for (int y = c.y_lo; c.x_lo <= c.x_hi && y <= c.y_hi; ++y) {
      for (int x = c.x_lo; x <= c.x_hi; ++x) expected.emplace_back(x, y);
    }
    EXPECT_EQ(pixels_of(6), expected);
  }
}

TEST_F(Draw, DrawBoxIsOneLargerThanFillRect) {
  // Width and height count the steps from corner to corner, not the pixels, so 0 by 0 still draws
  // one pixel.
  draw_box(10, 20, 4, 0, 0);
  EXPECT_EQ(pixels_of(4), (Pixels{{10, 20}}));

  platform::screen().fb.fill(0);
  draw_box(10, 20, 4, 3, 2);  // 4 wide, 3 high
  EXPECT_EQ(pixels_of(4), (Pixels{{10, 20},
                                  {11, 20},
                                  {12, 20},
                                  {13, 20},
                                  {10, 21},
                                  {13, 21},
                                  {10, 22},
                                  {11, 22},
                                  {12, 22},
                                  {13, 22}}));

  platform::screen().fb.fill(0);
  // The corners are (-2, 478) and (1, 481). What remains on the screen is the top edge at columns
  // 0 and 1 and the right edge at rows 478 and 479; the left and bottom edges fall outside.
  draw_box(-2, 478, 4, 3, 3);  // corners off the screen
  EXPECT_EQ(pixels_of(4), (Pixels{{0, 478}, {1, 478}, {1, 479}}));
}

TEST_F(Draw, DrawLineMidpointWalk) {
  struct LineCase {
    int x1, y1, x2, y2;
    Pixels expected;
  };
  // For (0, 0) to (4, 2) the error term starts at 2 * 2 - 4 = 0, and zero already steps the minor
  // axis, so x = 1 is drawn at y = 1. The second row swaps the ends and expects the same pixels,
  // so the direction of a line must not change its shape.
  const LineCase cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},  // e = 0 at the first step: the minor axis steps
      {0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
      {5, 5, 5, 5, {{5, 5}}},
      {2, 7, 6, 7, {{2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}}},
      {0, 3, 5, 1, {{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 1}, {5, 1}}},
      {-2, -2, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
    platform::screen().fb.fill(0);
    draw_line(c.x1, c.y1, c.x2, c.y2, 7);
    EXPECT_EQ(pixels_of(7), sorted(c.expected));
  }
}

TEST_F(Draw, DrawLineIgnoresColoursOutOfRange) {
  draw_line(0, 0, 10, 10, 256);
  draw_line(0, 0, 10, 10, -1);
  EXPECT_EQ(framebuffer(), std::vector<std::uint8_t>(640 * 480, 0));
}

TEST_F(Draw, DrawLineBetweenExtremePoints) {
  // The smallest int is written as a subtraction because 2147483648 on its own does not fit in an
  // int.
  const int MIN = -2147483647 - 1, MAX = 2147483647;
  // The ends are 4294967295 columns apart, more than an int can hold, and a walk through each
  // column would take over four billion steps. The line has to be clipped before it is walked.
  draw_line(MIN, 10, MAX, 10, 7);  // the whole of row 10
  Pixels row;
  for (int x = 0; x < 640; ++x) row.emplace_back(x, 10);
  EXPECT_EQ(pixels_of(7), row);

  platform::screen().fb.fill(0);
  draw_line(20, MAX, 20, MIN, 7);
  Pixels column;
  for (int y = 0; y < 480; ++y) column.emplace_back(20, y);
  EXPECT_EQ(pixels_of(7), column);

  platform::screen().fb.fill(0);
  // The ends differ by 2 to the power 31 on both axes, one more than the largest int. The exact
  // diagonal must survive the clipping, so (i, i) is expected for all 480 rows.
  draw_line(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30, 7);
  Pixels diagonal;
  for (int i = 0; i < 480; ++i) diagonal.emplace_back(i, i);
  EXPECT_EQ(pixels_of(7), diagonal);

  platform::screen().fb.fill(0);
  // The first four lines run along the borders of the int range. The fifth ends at (-1, 480), one
  // column left of and one row below the corner pixel (0, 479), so nothing may appear.
  draw_line(MIN, MIN, MAX, MIN, 7);
  draw_line(MIN, MAX, MAX, MAX, 7);
  draw_line(MIN, MIN, MIN, MAX, 7);
  draw_line(MAX, MIN, MAX, MAX, 7);
  draw_line(MIN, MAX, -1, 480, 7);  // passes by the corner
  EXPECT_EQ(pixels_of(7), Pixels{});
}

TEST_F(Draw, CrosshairStoresAndErases) {
  pattern();
  const auto before = framebuffer();
  std::uint8_t save[20] = {};
  // Pixels off the screen take no room in the buffer: at the corner the upper and left arms are
  // missing, and save[0] already belongs to row 1. Erasing therefore needs the same centre and
  // size as drawing to match bytes to pixels.
  EXPECT_EQ(draw_crosshair(0, 0, 5, save), 10);  // rows 1..5, then columns 1..5
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(save[i], before[(i + 1) * 640]);
    EXPECT_EQ(save[5 + i], before[i + 1]);
  }
  EXPECT_EQ(at(0, 0), before[0]);  // the centre is never touched
  erase_crosshair(0, 0, 5, save);
  EXPECT_EQ(framebuffer(), before);

  // With all four arms on the screen, 4 * 5 = 20 bytes are stored. The ten of the vertical arms
  // come first, starting at row 195, so index 10 is the left tip at column 95.
  EXPECT_EQ(draw_crosshair(100, 200, 5, crosshair_buffer.data()), 20);
  EXPECT_EQ(crosshair_buffer[0], before[195 * 640 + 100]);
  EXPECT_EQ(crosshair_buffer[10], before[200 * 640 + 95]);
  EXPECT_EQ(at(100, 200), before[200 * 640 + 100]);
  erase_crosshair(100, 200, 5, crosshair_buffer.data());
  EXPECT_EQ(framebuffer(), before);

  EXPECT_EQ(draw_crosshair(639, 479, 5, save), 10);
  erase_crosshair(639, 479, 5, save);
  EXPECT_EQ(framebuffer(), before);
}

TEST_F(Draw, CrosshairColourFollowsThePixelUnder) {
  const struct {
    std::uint8_t under;
    int drawn;
  } cases[] = {{0, 255}, {128, 255}, {129, 16}, {255, 16}};
  // Samples the top and right tips on both sides of the limit: 128 still gives 255, while 129
  // gives 16.
  for (const auto& c : cases) {
    platform::screen().fb.fill(c.under);
    std::uint8_t save[20] = {};
    draw_crosshair(50, 50, 5, save);
    EXPECT_EQ(at(50, 45), c.drawn) << int(c.under);
    EXPECT_EQ(at(55, 50), c.drawn) << int(c.under);
    EXPECT_EQ(at(50, 50), c.under);
  }
}

TEST_F(Draw, BandVisitsItsOutlineInOrder) {
  pattern();
  const auto before = framebuffer();
  std::uint8_t save[64] = {};
  draw_band(10, 20, 4, 4, save);                                 // 2 w + 2 (h - 2) = 12 bytes
  const Pixels order = {{10, 20}, {11, 20}, {12, 20}, {13, 20},  // top
                        {13, 21}, {13, 22},                      // right
                        {10, 23}, {11, 23}, {12, 23}, {13, 23},  // bottom
                        {10, 21}, {10, 22}};                     // left
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto [x, y] = order[i];
    // The old value comes from the copy, since the screen already holds the band colour by now.
    const std::uint8_t under = before[y * 640 + x];
    EXPECT_EQ(save[i], under) << i;
    EXPECT_EQ(at(x, y), under < 127 ? 243 : 3) << i;
  }
  EXPECT_EQ(at(11, 21), before[21 * 640 + 11]);  // inside untouched
}

TEST_F(Draw, BandThreshold) {
  const struct {
    std::uint8_t under;
    int drawn;
  } cases[] = {{0, 243}, {126, 243}, {127, 3}, {255, 3}};
  // The limit lies between 126 and 127, unlike the crosshair, which changes after 128.
  for (const auto& c : cases) {
    platform::screen().fb.fill(c.under);
    std::uint8_t save[64] = {};
    draw_band(5, 5, 3, 3, save);
    EXPECT_EQ(at(5, 5), c.drawn) << int(c.under);
  }
}

TEST_F(Draw, BandDrawAndEraseLeaveTheScreenUnchanged) {
  // Thin, empty, negative, clipped and full-screen bands. When a band is one pixel wide or high
  // its edges overlap and a pixel is saved twice, the second time with the band's own colour, so
  // erasing must let the first saved value win.
  const struct {
    int x, y, w, h;
  } cases[] = {{10, 10, 5, 7},   {10, 10, 1, 1},     {10, 10, 5, 1},  {10, 10, 1, 6},
               {10, 10, 5, 2},   {10, 10, 0, 0},     {10, 10, -3, 4}, {10, 10, 5, -2},
               {-3, -3, 10, 10}, {635, 475, 10, 10}, {0, 0, 640, 480}};
  // The largest case, 640 by 480, needs 2 * 640 + 2 * 478 = 2236 bytes.
  std::vector<std::uint8_t> save(4096);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    pattern();
    const auto before = framebuffer();
    draw_band(c.x, c.y, c.w, c.h, save.data());
    erase_band(c.x, c.y, c.w, c.h, save.data());
    EXPECT_EQ(framebuffer(), before);
  }
}

TEST_F(Draw, BandOnePixelHighVisitsItsRowTwice) {
  pattern();
  const auto before = framebuffer();
  std::uint8_t save[16] = {};
  draw_band(10, 10, 3, 1, save);
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t under = before[10 * 640 + 10 + i];
    const std::uint8_t first = under < 127 ? 243 : 3;
    EXPECT_EQ(save[i], under);
    EXPECT_EQ(save[3 + i], first);  // the bottom row sees the top row's colour
    // The second visit picks its colour from the first one's result, so the two colours swap.
    // Pixel (10, 10) holds 200: the top pass draws 3, and the bottom pass sees 3 and leaves 243.
    EXPECT_EQ(at(10 + i, 10), first < 127 ? 243 : 3);
  }
}

TEST_F(Draw, BandOffTheScreenStoresZero) {
  platform::screen().fb.fill(200);
  std::uint8_t save[16] = {};
  std::fill(std::begin(save), std::end(save), std::uint8_t{99});
  draw_band(-2, 0, 3, 3, save);  // only column 0 lies on the screen
  // The band covers columns -2 to 0. In visiting order the bytes are the top row 0, 0, 200, the
  // right side 200, the bottom row 0, 0, 200 and the left side 0. Off-screen pixels keep their
  // slot here, unlike in the crosshair, and the final 99 shows that nothing is written past the
  // eighth byte.
  const std::uint8_t expected[] = {0, 0, 200, 200, 0, 0, 200, 0, 99};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), save));
  EXPECT_EQ(pixels_of(3), (Pixels{{0, 0}, {0, 1}, {0, 2}}));
}

}  // namespace
