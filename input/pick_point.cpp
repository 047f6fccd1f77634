/*
 * Polls the pointer and keeps the crosshair's drawn position apart from the newest one, so that it
 * can be erased where it stands.
 */
#include "input/pick_point.h"

#include "graphics/draw.h"
#include "graphics/pointer.h"

namespace {

constexpr int ARM = 5;

}  // namespace

int pick_point(int& right, int& left, int& y, int& x, int wait) {
  pointer_poll(right, left, y, x);
  int shown_x = x;
  int shown_y = y;
  draw_crosshair(shown_x, shown_y, ARM, crosshair_buffer.data());
  do {
    pointer_poll(right, left, y, x);
    follow_with_crosshair(shown_x, shown_y, x, y, ARM, crosshair_buffer.data());
  } while (left <= 0 && right <= 0);
  erase_crosshair(shown_x, shown_y, ARM, crosshair_buffer.data());
  const int colour = get_pixel(x, y);
  if (wait == 1) {
    // Polled into flags of their own: the last poll, with both up, would clear the press held for
    // the caller.
    int held_right = 0;
    int held_left = 0;
    do {
      pointer_poll(held_right, held_left, y, x);
      if (held_left) left = 1;
      if (held_right) right = 1;
    } while (held_left || held_right);
  }
  return colour;
}
