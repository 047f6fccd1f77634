// The polled pointer: mouse and keyboard as one input. Positions are row first (y, x),
// pixels in graphics modes and cells in text mode.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

extern std::int16_t has_mouse;      // 4 once the start-up started the mouse
extern std::int16_t pointer_scale;  // kept as a stored value: the driver works in pixels

constexpr int POINTER_SPEED = 16;

// Key codes returned by pointer_poll.
constexpr int KEY_ENTER = platform::CHAR_ENTER;
constexpr int KEY_ESC = platform::CHAR_ESC;
constexpr int KEY_UP = platform::SCAN_UP * 256;
constexpr int KEY_DOWN = platform::SCAN_DOWN * 256;
constexpr int KEY_LEFT = platform::SCAN_LEFT * 256;
constexpr int KEY_RIGHT = platform::SCAN_RIGHT * 256;

std::int16_t pointer_start(int scale);  // negative: no mouse, else the button count
// Fills the flags and position; returns 0, a character, or an extended key's scan x 256.
int pointer_poll(int& right, int& left, int& y, int& x);
void pointer_place(int y, int x);
void pointer_xrange(int lo, int hi);
void pointer_yrange(int lo, int hi);
void pointer_releases(int button, int& count);  // button 0 left, 1 right

// Forgets the releases counted so far, of the left button and then of the right one.
void clear_releases();
// Polls the release count of the button (0 left, 1 right) until it reports a release.
void wait_release(int button);

// Shows or hides the pointer for the guard's lifetime, then sets it the other way.
class ScopedPointerVisibility {
 public:
  explicit ScopedPointerVisibility(bool shown);
  ~ScopedPointerVisibility();
  ScopedPointerVisibility(const ScopedPointerVisibility&) = delete;
  ScopedPointerVisibility& operator=(const ScopedPointerVisibility&) = delete;

 private:
  bool shown_;
};

// The pointer hidden while something is drawn under it.
struct HiddenPointer : ScopedPointerVisibility {
  HiddenPointer() : ScopedPointerVisibility(false) {}
};

// The pointer shown while the user works with what is drawn.
struct ShownPointer : ScopedPointerVisibility {
  ShownPointer() : ScopedPointerVisibility(true) {}
};

// Sets pointer_scale for the guard's lifetime, then stores `restore` (by default the
// value it found).
class ScopedPointerScale {
 public:
  explicit ScopedPointerScale(int scale) : ScopedPointerScale(scale, pointer_scale) {}
  ScopedPointerScale(int scale, int restore);
  ~ScopedPointerScale();
  ScopedPointerScale(const ScopedPointerScale&) = delete;
  ScopedPointerScale& operator=(const ScopedPointerScale&) = delete;

 private:
  std::int16_t restore_;
};
