// The mouse driver keeps its own position: a backend's events and the program's
// placements both go through the limits, so the program never sees a pointer outside them.
#include "platform/mouse_driver.h"

#include <algorithm>
#include <utility>

#include "platform/backend.h"
#include "platform/screen_state.h"

namespace platform {

namespace {

// An upper limit below the lower one counts as equal to it, because std::clamp needs ordered
// bounds.
void clamp_position(PointerState& p) {
  p.x = std::clamp(p.x, p.xmin, std::max(p.xmin, p.xmax));
  p.y = std::clamp(p.y, p.ymin, std::max(p.ymin, p.ymax));
}

}  // namespace

PointerState& pointer_state() {
  static PointerState state;
  return state;
}

int mouse_reset() {
  PointerState& p = pointer_state();
  p.present = backend().has_mouse();
  const ScreenState& s = screen();
  // A 320 by 200 graphics mode gives limits 0..319 and 0..199 with the pointer at 160, 100.
  const int w = s.graphics() ? s.width : TEXT_COLS;
  const int h = s.graphics() ? s.height : TEXT_ROWS;
  p.xmin = 0;
  p.xmax = w - 1;
  p.ymin = 0;
  p.ymax = h - 1;
  p.x = w / 2;
  p.y = h / 2;
  p.host_x = p.x;
  p.host_y = p.y;
  p.wheel = 0;
  for (int b = 0; b < 3; ++b) p.releases[b] = p.release_x[b] = p.release_y[b] = 0;
  // Drops these bits without counting a release; a button still physically down keeps its bit.
  p.buttons &= ~p.held_releases;  // a click already over
  p.held_releases = p.unseen_presses = 0;
  p.visible = false;
  p.dirty = true;
  if (!p.present) {
    p.x = p.y = 0;
    p.buttons = 0;
    return -1;
  }
  return 3;
}

void mouse_read(int& x, int& y, int& buttons) {
  backend().input_step(false);
  PointerState& p = pointer_state();
  x = p.present ? p.x : 0;
  y = p.present ? p.y : 0;
  buttons = p.present ? p.buttons : 0;
  // Order matters: the buttons are copied out first, and the unseen bits cleared before the loop,
  // or mouse_event_button would hold each release back again. A left click between two reads gives
  // 1 at this read, then one counted release, and 0 at the next.
  p.unseen_presses = 0;
  for (int b = 0; b < 3; ++b) {
    if (p.held_releases & (1 << b)) mouse_event_button(b, false);
  }
}

// A release still held back is not in the count until mouse_read lets it through. With a count of
// 0, x and y are still those of the last release counted.
int mouse_release_count(int button, int& x, int& y) {
  backend().input_step(false);
  PointerState& p = pointer_state();
  if (!p.present || button < 0 || button > 2) {
    x = y = 0;
    return 0;
  }
  const int n = p.releases[button];
  x = p.release_x[button];
  y = p.release_y[button];
  p.releases[button] = 0;
  return n;
}

void mouse_move(int x, int y) {
  PointerState& p = pointer_state();
  if (!p.present) return;
  p.x = x;
  p.y = y;
  clamp_position(p);
  // A placement where the host's pointer already is, as the limits see it, leaves the
  // host's pointer where the user has it (over the map while a menu waits, say).
  const int hx = std::clamp(p.host_x, p.xmin, std::max(p.xmin, p.xmax));
  const int hy = std::clamp(p.host_y, p.ymin, std::max(p.ymin, p.ymax));
  // With x limits 0..99 and the host at 150, placing at 99 wants no warp, as 150 clamps to 99;
  // placing at 50 does.
  p.warp_wanted = hx != p.x || hy != p.y;
  if (p.warp_wanted) {
    // Recorded as if the host had already moved, so repeating the same placement wants no second
    // warp.
    p.host_x = p.x;
    p.host_y = p.y;
  }
  p.dirty = true;
  backend().pointer_placed();
}

void mouse_set_limits(int xmin, int xmax, int ymin, int ymax) {
  PointerState& p = pointer_state();
  p.xmin = std::min(xmin, xmax);
  p.xmax = std::max(xmin, xmax);
  p.ymin = std::min(ymin, ymax);
  p.ymax = std::max(ymin, ymax);
  // Narrower limits pull the position in at once, but leave the host's position and the warp
  // request alone.
  clamp_position(p);
  p.dirty = true;
}

void mouse_xrange(int a, int b) {
  PointerState& p = pointer_state();
  mouse_set_limits(a, b, p.ymin, p.ymax);
}

void mouse_yrange(int a, int b) {
  PointerState& p = pointer_state();
  mouse_set_limits(p.xmin, p.xmax, a, b);
}

void mouse_show(bool visible) {
  PointerState& p = pointer_state();
  if (p.visible != visible) p.dirty = true;
  p.visible = visible;
}

void mouse_speed(int h, int v) {
  PointerState& p = pointer_state();
  p.hspeed = h;
  p.vspeed = v;
}

void mouse_event_motion(int x, int y) {
  PointerState& p = pointer_state();
  p.host_x = x;
  p.host_y = y;
  p.x = x;
  p.y = y;
  clamp_position(p);
  p.dirty = true;
}

void mouse_event_button(int button, bool pressed) {
  PointerState& p = pointer_state();
  if (button < 0 || button > 2) return;
  const int bit = 1 << button;
  const auto count_release = [&] {
    ++p.releases[button];
    p.release_x[button] = p.x;
    p.release_y[button] = p.y;
  };
  if (pressed) {
    // Press, release, press with no read between: the first release is counted here, at the
    // current position, and the button stays down for the second press.
    if (p.held_releases & bit) count_release();  // the click before this one
    p.held_releases &= ~bit;
    p.buttons |= bit;
    p.unseen_presses |= bit;
  } else if (p.unseen_presses & bit) {
    // The button's bit stays set, so the next mouse_read still reports it down.
    p.held_releases |= bit;
  } else if (p.buttons & bit) {
    p.buttons &= ~bit;
    p.held_releases &= ~bit;
    count_release();
  }
}

void mouse_event_wheel(int steps) {
  PointerState& p = pointer_state();
  p.wheel += steps;
  p.wheel_x = p.host_x;
  p.wheel_y = p.host_y;
}

// Taking the steps leaves their position in place, so a call that returns 0 repeats the last one.
int mouse_wheel_take(int& x, int& y) {
  PointerState& p = pointer_state();
  const int steps = p.wheel;
  x = p.wheel_x;
  y = p.wheel_y;
  p.wheel = 0;
  return steps;
}

}  // namespace platform
