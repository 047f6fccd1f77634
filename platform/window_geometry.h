// Where a graphics mode sits in the window: an integer scale of the mode's pixels,
// centred, with black bars around it (letter-box). We compute this ourselves rather than
// letting SDL scale, so that event positions, the driver's position and warps all go
// through one mapping and its inverse.
#pragma once

namespace platform {

struct Viewport {
  int x = 0, y = 0;  // top-left of the mode's image, output pixels
  int w = 0, h = 0;  // its size, output pixels
};

// The largest integer scale (at least 1) at which a mode of mode_w x mode_h fits in
// room_w x room_h.
int fitting_scale(int mode_w, int mode_h, int room_w, int room_h);

// The image of the mode inside an output of out_w x out_h pixels: the largest integer
// scale that fits, centred; when even scale 1 does not fit, the largest size of the
// mode's aspect that does (never an empty image).
Viewport fit_viewport(int mode_w, int mode_h, int out_w, int out_h);

// Window coordinates (points) to the mode pixel under them, clamped into the mode.
// out_w / win_w is the HiDPI factor between output pixels and window points.
void window_to_mode(const Viewport& v, int mode_w, int mode_h, int win_w, int win_h, int out_w,
                    int out_h, int wx, int wy, int& mx, int& my);

// The window point (points) over the centre of mode pixel (mx, my): where a placement
// puts the host pointer.
void mode_to_window(const Viewport& v, int mode_w, int mode_h, int win_w, int win_h, int out_w,
                    int out_h, int mx, int my, int& wx, int& wy);

}  // namespace platform
