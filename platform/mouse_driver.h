// The emulated mouse driver: position in pixels (cells in text mode), buttons as bits
// 1 left, 2 right, 4 middle, per-button release counts, limits, placement, visibility
// and speed. Queries are input steps (the backend runs one first); backends feed events.
#pragma once

namespace platform {

constexpr int LEFT_BUTTON = 0;
constexpr int RIGHT_BUTTON = 1;
constexpr int MIDDLE_BUTTON = 2;

struct PointerState {
  bool present = true;  // a mouse is attached
  int x = 0, y = 0;     // pixels in graphics modes, cells in text mode
  int buttons = 0;      // bit 1 left, 2 right, 4 middle
  int releases[3] = {0, 0, 0};
  int release_x[3] = {0, 0, 0};
  int release_y[3] = {0, 0, 0};
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // inclusive limits
  bool visible = false;
  int hspeed = 16, vspeed = 16;  // mickeys per 8 pixels
  bool dirty = false;            // position or visibility changed since the last present
  int unseen_presses = 0;        // button bits pressed since the last position read
  int held_releases = 0;         // releases kept back until a read has seen their press
  int host_x = 0, host_y = 0;    // under the host's pointer, before the limits (pixels/cells)
  int wheel = 0;                 // wheel steps not yet taken: away from the user positive
  int wheel_x = 0, wheel_y = 0;  // the host's position at the last of them
  bool warp_wanted = false;      // the last placement moved off the host's pointer
};

PointerState& pointer_state();

// Driver services, as the graphics kit calls them.
int mouse_reset();  // -1 without a mouse, else 3; hidden, limits = whole screen, centred
void mouse_read(int& x, int& y, int& buttons);        // one input step
int mouse_release_count(int button, int& x, int& y);  // one input step; clears the count
void mouse_move(int x, int y);                        // clamped; warps the host pointer
void mouse_set_limits(int xmin, int xmax, int ymin, int ymax);
void mouse_xrange(int a, int b);  // the driver's function 7: bounds in either order
void mouse_yrange(int a, int b);  // function 8
void mouse_show(bool visible);
void mouse_speed(int h, int v);

// Events from a backend: a position (already in mode pixels or cells) is clamped. A click
// whose press and release arrive between two position reads is reported as held at the
// next read and released right after it, so that a polling program never misses it.
void mouse_event_motion(int x, int y);
void mouse_event_button(int button, bool pressed);
void mouse_event_wheel(int steps);

// Wheel steps since the last call (away from the user positive) and the host's pointer at
// the last of them, without an input step: the host's own wheel, which the PC's driver
// never had.
int mouse_wheel_take(int& x, int& y);

}  // namespace platform
