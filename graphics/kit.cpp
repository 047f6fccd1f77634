// The graphics kit over the emulated PC's screen state and mouse driver.
#include "graphics/kit.h"

#include <algorithm>
#include <cstdlib>

#include "platform/adapter_modes.h"
#include "platform/backend.h"
#include "platform/mouse_driver.h"
#include "platform/screen_state.h"

namespace kit {

namespace {

// Pen state shared by set_colour, point, move_to and draw_to. set_mode leaves it alone, so the
// colour and the cursor carry over a mode change.
struct DrawState {
  std::uint8_t colour = 0;
  int cursor_x = 0, cursor_y = 0;
};

DrawState& draw_state() {
  static DrawState d;
  return d;
}

// Text mode has width and height 0, so every pixel is refused there.
inline bool on_screen(const platform::ScreenState& s, int x, int y) {
  return x >= 0 && y >= 0 && x < s.width && y < s.height;
}

}  // namespace

bool mode_size(int mode, int& width, int& height) {
  const platform::AdapterMode* m = platform::adapter_mode(mode);
  if (!m) return false;
  width = m->width;
  height = m->height;
  return true;
}

int get_mode() {
  return platform::screen().mode;
}

// A mode without a known size ends in text mode like TEXT_MODE itself; callers can tell from
// get_mode.
void set_mode(int mode) {
  if (mode < 0) return;  // adopt the mode in force
  platform::ScreenState& s = platform::screen();
  int w = 0, h = 0;
  if (mode == TEXT_MODE || !mode_size(mode, w, h)) {
    s.mode = TEXT_MODE;
    s.width = s.height = 0;
    s.colour_mask = 0xFF;
    platform::clear_text_screen();
  } else {
    s.mode = mode;
    s.width = w;
    s.height = h;
    // set_colour and put_block apply this mask to what they store: with 16 colours, 0x1F goes in
    // as 0x0F.
    s.colour_mask = platform::adapter_mode(mode)->colours == 16 ? 0x0F : 0xFF;
    std::fill_n(s.fb.begin(), static_cast<std::size_t>(w) * h, std::uint8_t{0});
  }
  s.fb_dirty = true;
  platform::backend().mode_changed();
}

int svga_start(int) {
  return platform::backend().adapter_start();
}

bool test_mode(int mode, int) {
  int w = 0, h = 0;
  return mode_size(mode, w, h) && platform::backend().mode_available(mode);
}

void reset() {
  platform::clear_text_screen();
}

void load_dac(int first, int count, const std::uint8_t* rgb) {
  platform::ScreenState& s = platform::screen();
  // Entries past 255 end the loop: first 250 with count 10 loads only 250..255. Negative entries
  // are skipped but still use up their triple, so with first -2 the third triple goes to entry 0.
  for (int i = 0; i < count && first + i < 256; ++i) {
    if (first + i < 0) continue;
    // The mask wraps instead of clamping, 64 becoming 0, so callers scale to 0..63 beforehand.
    for (int c = 0; c < 3; ++c) s.dac[first + i][c] = rgb[3 * i + c] & 0x3F;
  }
  s.fb_dirty = true;
}

// Fills all count triples, with zeros for entries outside 0..255, so the caller's buffer needs 3 *
// count bytes.
void read_dac(int first, int count, std::uint8_t* rgb) {
  const platform::ScreenState& s = platform::screen();
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      rgb[3 * i + c] = first + i >= 0 && first + i < 256 ? s.dac[first + i][c] : 0;
    }
  }
}

void set_colour(int colour) {
  draw_state().colour = static_cast<std::uint8_t>(colour & platform::screen().colour_mask);
}

void point(int x, int y) {
  platform::ScreenState& s = platform::screen();
  if (!on_screen(s, x, y)) return;
  s.row(y)[x] = draw_state().colour;
  s.fb_dirty = true;
}

void move_to(int x, int y) {
  draw_state().cursor_x = x;
  draw_state().cursor_y = y;
}

void draw_to(int x, int y) {
  DrawState& d = draw_state();
  platform::ScreenState& s = platform::screen();
  // A horizontal line is cut to the screen and filled at once; equal ends give a single pixel.
  if (y == d.cursor_y && y >= 0 && y < s.height) {
    const int lo = std::max(0, std::min(x, d.cursor_x));
    const int hi = std::min(s.width - 1, std::max(x, d.cursor_x));
    if (lo <= hi) std::fill(s.row(y) + lo, s.row(y) + hi + 1, d.colour);
  } else {
    // Any other line: a plain Bresenham walk, each pixel bounded.
    int x0 = d.cursor_x, y0 = d.cursor_y;
    // dy is kept negative so that one error term serves both axes. From (0, 0) to (2, 1): dx = 2,
    // dy = -1, err = 1, and the pixels are (0, 0), (1, 1), (2, 1).
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      if (on_screen(s, x0, y0)) s.row(y0)[x0] = d.colour;
      if (x0 == x && y0 == y) break;
      // Taken once before either update, so both tests see the same error and a diagonal step can
      // move x and y together.
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  s.fb_dirty = true;
  // The end becomes the new cursor even when it is off the screen, so successive calls draw a
  // connected outline.
  move_to(x, y);
}

int read_pixel(int x, int y) {
  platform::ScreenState& s = platform::screen();
  return on_screen(s, x, y) ? s.row(y)[x] : 0;
}

void get_block(std::uint8_t* buffer, int x1, int x2, int y1, int y2) {
  platform::ScreenState& s = platform::screen();
  for (int y = y1; y <= y2; ++y) {
    // Pixels off the screen are stored as 0 and still advance the buffer, which keeps the rows
    // aligned with the rectangle.
    for (int x = x1; x <= x2; ++x) *buffer++ = on_screen(s, x, y) ? s.row(y)[x] : 0;
  }
}

void put_block(const std::uint8_t* buffer, int x1, int x2, int y1, int y2) {
  platform::ScreenState& s = platform::screen();
  // Each row's part on the screen in one pass, with the sizes in locals: the byte stores
  // could otherwise alias them and be taken one at a time.
  const std::int64_t pitch = std::int64_t{x2} - x1 + 1;
  // With x1 = -3 and x2 = 4 on a wider screen, lo is 0 and hi is 4; each row is then read from its
  // fourth byte, lo - x1 = 3.
  const int lo = std::max(x1, 0), hi = std::min(x2, s.width - 1);
  const std::uint8_t mask = s.colour_mask;
  // The advance sits in the loop header so that rows skipped by continue still consume their
  // bytes. A reversed x range advances by 0 and not backwards.
  for (int y = y1; y <= y2; ++y, buffer += std::max<std::int64_t>(pitch, 0)) {
    if (y < 0 || y >= s.height || lo > hi) continue;
    std::uint8_t* const out = s.row(y) + lo;
    const std::uint8_t* const in = buffer + (lo - x1);
    for (int j = 0; j <= hi - lo; ++j) out[j] = in[j] & mask;
  }
  s.fb_dirty = true;
}

int mouse_init() {
  return platform::mouse_reset();
}
void mouse_visible(int on) {
  platform::mouse_show(on != 0);
}
void mouse_limits(int xmin, int xmax, int ymin, int ymax) {
  platform::mouse_set_limits(xmin, xmax, ymin, ymax);
}
void mouse_position(int& x, int& y, int& buttons) {
  platform::mouse_read(x, y, buttons);
}
int mouse_releases(int code, int& x, int& y) {
  // Turns the kit's code back into a button number: -1 gives 0 and -2 gives 1.
  return platform::mouse_release_count(-code - 1, x, y);
}
void mouse_move(int x, int y) {
  platform::mouse_move(x, y);
}
void mouse_speed(int h, int v) {
  platform::mouse_speed(h, v);
}

}  // namespace kit
