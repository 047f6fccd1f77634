// The pointer layer: the kit's mouse and the keyboard as one polled input. Enter stands
// in for the left button and Esc for the right one.
#include "graphics/pointer.h"

#include "graphics/kit.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

std::int16_t has_mouse = 0;
std::int16_t pointer_scale = 4;

std::int16_t pointer_start(int scale) {
  kit::set_mode(-1);
  pointer_scale = static_cast<std::int16_t>(scale);
  const int result = kit::mouse_init();
  kit::mouse_speed(POINTER_SPEED, POINTER_SPEED);
  return static_cast<std::int16_t>(result);
}

int pointer_poll(int& right, int& left, int& y, int& x) {
  right = 0;
  left = 0;
  int buttons = 0;
  kit::mouse_position(x, y, buttons);
  if (buttons & 1) left = 1;
  if (buttons & 2) right = 1;
  if (buttons & 4) left = right = 1;
  if (platform::key_waiting() || has_mouse == 0) {
    const int key = platform::read_key();
    if (key == KEY_ENTER) {
      left = 1;
      return KEY_ENTER;
    }
    if (key == KEY_ESC) {
      right = 1;
      return KEY_ESC;
    }
    if (key == 0) return platform::read_key() * 256;
    return key;
  }
  return 0;
}

void pointer_place(int y, int x) {
  kit::mouse_move(x, y);
}

// The driver works in pixels (cells in text mode), so the range is the pixel range;
// pointer_scale is kept as a stored value only.
void pointer_xrange(int lo, int hi) {
  platform::mouse_xrange(hi, lo);
}
void pointer_yrange(int lo, int hi) {
  platform::mouse_yrange(hi, lo);
}

void pointer_releases(int button, int& count) {
  int x = 0, y = 0;
  count = kit::mouse_releases(-(button + 1), x, y);
}

void clear_releases() {
  int count = 0;
  pointer_releases(0, count);
  pointer_releases(1, count);
}

void wait_release(int button) {
  int count = 0;
  do {
    pointer_releases(button, count);
  } while (count == 0);
}

ScopedPointerVisibility::ScopedPointerVisibility(bool shown) : shown_(shown) {
  kit::mouse_visible(shown ? 1 : 0);
}
ScopedPointerVisibility::~ScopedPointerVisibility() {
  kit::mouse_visible(shown_ ? 0 : 1);
}

ScopedPointerScale::ScopedPointerScale(int scale, int restore)
    : restore_(static_cast<std::int16_t>(restore)) {
  pointer_scale = static_cast<std::int16_t>(scale);
}
ScopedPointerScale::~ScopedPointerScale() {
  pointer_scale = restore_;
}
