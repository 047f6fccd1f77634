// The clipped line walk against the plain midpoint walk, pixel for pixel, on lines whose
// ends lie far off the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/line_walk.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/support/headless_screen.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// The unclipped walk, step by step, keeping the pixels inside the window.
Pixels reference_walk(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int w,
                      int h) {
  Pixels out;
  // The walk itself runs its full length and only the output is filtered, so the error term
  // reaches the window exactly as it would without clipping.
  auto put = [&](std::int64_t x, std::int64_t y) {
    if (x >= 0 && y >= 0 && x < w && y < h)
      out.emplace_back(static_cast<int>(x), static_cast<int>(y));
  };
  // The 64-bit type leaves room for the doubled differences used in the error term.
  const std::int64_t adx = x2 > x1 ? x2 - x1 : x1 - x2;
  const std::int64_t ady = y2 > y1 ? y2 - y1 : y1 - y2;
  if (ady < adx) {
    // Walks towards larger x whichever end came first, so both directions of a line give the same
    // pixels in the same order.
    if (x2 < x1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // A flat line gets -1 here, but its error term stays at -dx, below zero, so the step is not
    // used.
    const int sy = y2 > y1 ? 1 : -1;
    const std::int64_t dx = x2 - x1, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    // For (0, 0) to (2, 1), e starts at 2 * 1 - 2 = 0. Zero takes the else branch, so (1, 1) comes
    // next and e falls to -2.
    std::int64_t e = 2 * dy - dx, y = y1;
    put(x1, y1);
    for (std::int64_t x = x1 + 1; x <= x2; ++x) {
      if (e < 0) {
        e += 2 * dy;
      } else {
        y += sy;
        e += 2 * (dy - dx);
      }
      put(x, y);
    }
  } else {
    // Lines at exactly 45 degrees also come here, because the test above is strict; they are
    // walked by rows.
    if (y2 < y1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const int sx = x2 > x1 ? 1 : -1;
    const std::int64_t dy = y2 - y1, dx = x2 > x1 ? x2 - x1 : x1 - x2;
    std::int64_t e = 2 * dx - dy, x = x1;
    put(x1, y1);
    for (std::int64_t y = y1 + 1; y <= y2; ++y) {
      if (e < 0) {
        e += 2 * dx;
      } else {
        x += sx;
        e += 2 * (dx - dy);
      }
      put(x, y);
    }
  }
  return out;
}

Pixels clipped_walk(int x1, int y1, int x2, int y2, int w, int h) {
  Pixels out;
  // The pixels are kept in the order walk_line reports them. They are compared unsorted, so
  // clipping must preserve the order as well as the set.
  walk_line(x1, y1, x2, y2, w, h, [&](int x, int y) { out.emplace_back(x, y); });
  return out;
}

TEST(LineClip, SameOnScreenPixelsAsTheUnclippedWalk) {
  // The fixed seed gives the same sequence of lines on each run of a given build.
  std::mt19937 rng(20240601);
  const struct {
    int w, h, reach;
  } windows[] = {{1, 1, 40}, {7, 3, 60}, {37, 23, 500}, {640, 480, 50000}, {64, 48, 50000}};
  for (const auto& win : windows) {
    std::uniform_int_distribution<int> far(-win.reach, win.reach);
    std::uniform_int_distribution<int> near_x(-3, win.w + 3), near_y(-3, win.h + 3);
    for (int i = 0; i < 1500; ++i) {
      int x1 = far(rng), y1 = far(rng), x2 = far(rng), y2 = far(rng);
      if (i % 3 == 1) {  // one end near or on the screen
        x1 = near_x(rng);
        y1 = near_y(rng);
      } else if (i % 3 == 2) {  // a line through the screen from far away on both sides
        const int cx = near_x(rng), cy = near_y(rng);
        // Mirrors the first end through (cx, cy), which becomes the midpoint. With x1 = -500 and
        // cx = 10, x2 is 520.
        x2 = 2 * cx - x1;
        y2 = 2 * cy - y1;
      }
      SCOPED_TRACE(::testing::Message() << win.w << "x" << win.h << ": " << x1 << "," << y1
                                        << " to " << x2 << "," << y2);
      ASSERT_EQ(clipped_walk(x1, y1, x2, y2, win.w, win.h),
                reference_walk(x1, y1, x2, y2, win.w, win.h));
    }
  }
}

// The nine values for each coordinate give 9 * 9 * 9 * 9 = 6561 lines, including single points and
// many whose error term hits exactly zero.
TEST(LineClip, ShortStepsAndTies) {
  // Every line between points of a small square, beside and across a tiny window.
  for (int x1 = -3; x1 <= 5; ++x1)
    for (int y1 = -3; y1 <= 5; ++y1)
      for (int x2 = -3; x2 <= 5; ++x2)
        for (int y2 = -3; y2 <= 5; ++y2) {
          ASSERT_EQ(clipped_walk(x1, y1, x2, y2, 3, 2), reference_walk(x1, y1, x2, y2, 3, 2))
              << x1 << "," << y1 << " to " << x2 << "," << y2;
        }
}

TEST(LineClip, DrawLinePutsTheWalkOnTheScreen) {
  start_headless_screen(25, "idle 100000\n");
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> far(-200000, 200000);
  for (int i = 0; i < 40; ++i) {
    // Dividing y by 100 keeps it within 2000 of zero while x reaches 200000 either way, which
    // favours long, shallow lines.
    const int x1 = far(rng), y1 = far(rng) / 100, x2 = far(rng), y2 = far(rng) / 100;
    platform::screen().fb.fill(0);
    draw_line(x1, y1, x2, y2, 7);
    Pixels drawn;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (platform::screen().row(y)[x] == 7) drawn.emplace_back(x, y);
    Pixels expected = reference_walk(x1, y1, x2, y2, 640, 480);
    // The screen scan above yields row order, whereas the reference is in walk order.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    ASSERT_EQ(drawn, expected) << x1 << "," << y1 << " to " << x2 << "," << y2;
  }
}

}  // namespace
