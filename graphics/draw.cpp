// Drawing primitives over the kit. Every shape but fill_rect goes pixel by pixel through
// put_pixel and get_pixel, which bound themselves by the screen size in force; loops are
// cut to the screen only where that skips nothing but off-screen pixels.
#include "graphics/draw.h"

#include <algorithm>
#include <cstdint>

#include "graphics/kit.h"
#include "graphics/line_walk.h"
#include "graphics/video.h"

std::array<std::uint8_t, 20> crosshair_buffer{};

namespace {

bool on_screen(std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < screen_width && y < screen_height;
}

constexpr int BAND_LIGHT = 243;  // over dark pixels
constexpr int BAND_DARK = 3;     // over bright pixels

// The pixels of the rubber band in drawing order: count() of them, pixel(i) the i-th.
struct BandPath {
  std::int64_t x, y, w, h;

  bool single() const { return w <= 1 && h <= 1; }
  std::int64_t row_len() const { return w > 1 ? w : 0; }
  std::int64_t col_len() const { return h > 2 ? h - 2 : 0; }
  std::int64_t count() const { return single() ? 1 : 2 * row_len() + 2 * col_len(); }

  void pixel(std::int64_t i, std::int64_t& px, std::int64_t& py) const {
    if (single()) {
      px = x;
      py = y;
      return;
    }
    const std::int64_t r = row_len(), c = col_len();
    if (i < r) {  // top row
      px = x + i;
      py = y;
    } else if ((i -= r) < c) {  // right column
      px = x + w - 1;
      py = y + 1 + i;
    } else if ((i -= c) < r) {  // bottom row
      px = x + i;
      py = y + h - 1;
    } else {  // left column
      px = x;
      py = y + 1 + (i - r);
    }
  }
};

// Visits the crosshair's pixels in order: the vertical arm, then the horizontal arm.
template <typename Visit>
void crosshair_path(int x, int y, int arm, Visit&& visit) {
  // Off-screen rows of the vertical arm and columns of the horizontal arm are skipped.
  const std::int64_t r_end =
      std::min<std::int64_t>(static_cast<std::int64_t>(y) + arm, screen_height - 1);
  for (std::int64_t r = std::max<std::int64_t>(static_cast<std::int64_t>(y) - arm, 0); r <= r_end;
       ++r) {
    if (r != y) visit(x, static_cast<int>(r));
  }
  const std::int64_t c_end =
      std::min<std::int64_t>(static_cast<std::int64_t>(x) + arm, screen_width - 1);
  for (std::int64_t c = std::max<std::int64_t>(static_cast<std::int64_t>(x) - arm, 0); c <= c_end;
       ++c) {
    if (c != x) visit(static_cast<int>(c), y);
  }
}

}  // namespace

void put_pixel(int x, int y, int colour) {
  if (colour < 0 || colour > 255 || !on_screen(x, y)) return;
  kit::set_colour(colour);
  kit::point(x, y);
}

std::uint8_t get_pixel(int x, int y) {
  if (!on_screen(x, y)) return 0;
  return static_cast<std::uint8_t>(kit::read_pixel(x, y));
}

void fill_rect(int colour, int x, int y, int w, int h) {
  std::int64_t x1 = x, y1 = y;
  std::int64_t x2 = x1 + w - 1;  // right column
  std::int64_t y2 = y1 + h;      // end row, exclusive
  if (x1 < 0) x1 = 0;
  if (x1 >= screen_width || x2 < 0) return;
  if (x2 >= screen_width) x2 = screen_width - 1;
  if (y1 < 0) y1 = 0;
  if (y1 >= screen_height || y2 < 0) return;
  if (y2 > screen_height) y2 = screen_height;
  if (x2 < x1 || y2 < y1) return;
  kit::set_colour(colour);
  for (std::int64_t r = y1; r < y2; ++r) {
    kit::move_to(static_cast<int>(x1), static_cast<int>(r));
    kit::draw_to(static_cast<int>(x2), static_cast<int>(r));
  }
}

void draw_box(int x, int y, int colour, int w, int h) {
  const std::int64_t right = static_cast<std::int64_t>(x) + w;
  const std::int64_t bottom = static_cast<std::int64_t>(y) + h;
  // Rows and columns off the screen put nothing, so the loops start and stop at its edges.
  const std::int64_t r_end = std::min<std::int64_t>(bottom, screen_height - 1);
  for (std::int64_t r = std::max<std::int64_t>(y, 0); r <= r_end; ++r) {
    put_pixel(x, static_cast<int>(r), colour);
    if (right >= 0 && right < screen_width)
      put_pixel(static_cast<int>(right), static_cast<int>(r), colour);
  }
  const std::int64_t k_end = std::min<std::int64_t>(right, screen_width - 1);
  for (std::int64_t k = std::max<std::int64_t>(x, 0); k <= k_end; ++k) {
    put_pixel(static_cast<int>(k), y, colour);
    if (bottom >= 0 && bottom < screen_height)
      put_pixel(static_cast<int>(k), static_cast<int>(bottom), colour);
  }
}

void draw_line(int x1, int y1, int x2, int y2, int colour) {
  if (colour < 0 || colour > 255) return;
  walk_line(x1, y1, x2, y2, screen_width, screen_height,
            [colour](int x, int y) { put_pixel(x, y, colour); });
}

int draw_crosshair(int x, int y, int arm, std::uint8_t* save) {
  int stored = 0;
  crosshair_path(x, y, arm, [&](int px, int py) {
    const std::uint8_t under = get_pixel(px, py);
    save[stored++] = under;
    put_pixel(px, py, under <= 128 ? crosshair_light : crosshair_dark);
  });
  return stored;
}

void erase_crosshair(int x, int y, int arm, const std::uint8_t* save) {
  int i = 0;
  crosshair_path(x, y, arm, [&](int px, int py) { put_pixel(px, py, save[i++]); });
}

void follow_with_crosshair(int& at_x, int& at_y, int x, int y, int arm, std::uint8_t* save) {
  if (x == at_x && y == at_y) return;
  erase_crosshair(at_x, at_y, arm, save);
  draw_crosshair(x, y, arm, save);
  at_x = x;
  at_y = y;
}

void draw_band(int x, int y, int w, int h, std::uint8_t* save) {
  const BandPath band{x, y, w, h};
  const std::int64_t n = band.count();
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t px = 0, py = 0;
    band.pixel(i, px, py);
    const bool on = on_screen(px, py);
    const std::uint8_t under = on ? get_pixel(static_cast<int>(px), static_cast<int>(py)) : 0;
    save[i] = under;
    if (on)
      put_pixel(static_cast<int>(px), static_cast<int>(py), under < 127 ? BAND_LIGHT : BAND_DARK);
  }
}

void erase_band(int x, int y, int w, int h, const std::uint8_t* save) {
  const BandPath band{x, y, w, h};
  for (std::int64_t i = band.count() - 1; i >= 0; --i) {
    std::int64_t px = 0, py = 0;
    band.pixel(i, px, py);
    if (on_screen(px, py)) put_pixel(static_cast<int>(px), static_cast<int>(py), save[i]);
  }
}
