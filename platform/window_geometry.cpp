#include "platform/window_geometry.h"

#include <algorithm>

namespace platform {

namespace {

// floor(a / b) for b > 0, also for negative a (window points left of the image).
long long floor_div(long long a, long long b) {
  long long q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

int fitting_scale(int mode_w, int mode_h, int room_w, int room_h) {
  if (mode_w <= 0 || mode_h <= 0) return 1;
  return std::max(1, std::min(room_w / mode_w, room_h / mode_h));
}

Viewport fit_viewport(int mode_w, int mode_h, int out_w, int out_h) {
  Viewport v;
  if (mode_w <= 0 || mode_h <= 0 || out_w <= 0 || out_h <= 0) return v;
  int scale = std::min(out_w / mode_w, out_h / mode_h);
  if (scale >= 1) {
    v.w = mode_w * scale;
    v.h = mode_h * scale;
  } else if (static_cast<long long>(out_w) * mode_h <= static_cast<long long>(out_h) * mode_w) {
    v.w = out_w;
    v.h = std::max(1, static_cast<int>(static_cast<long long>(out_w) * mode_h / mode_w));
  } else {
    v.h = out_h;
    v.w = std::max(1, static_cast<int>(static_cast<long long>(out_h) * mode_w / mode_h));
  }
  v.x = (out_w - v.w) / 2;
  v.y = (out_h - v.h) / 2;
  return v;
}

void window_to_mode(const Viewport& v, int mode_w, int mode_h, int win_w, int win_h, int out_w,
                    int out_h, int wx, int wy, int& mx, int& my) {
  if (v.w <= 0 || v.h <= 0 || win_w <= 0 || win_h <= 0) {
    mx = my = 0;
    return;
  }
  // Output pixel under the point, then the mode pixel that covers that output pixel.
  long long ox = floor_div(static_cast<long long>(wx) * out_w, win_w);
  long long oy = floor_div(static_cast<long long>(wy) * out_h, win_h);
  long long px = floor_div((ox - v.x) * mode_w, v.w);
  long long py = floor_div((oy - v.y) * mode_h, v.h);
  mx = static_cast<int>(std::clamp<long long>(px, 0, mode_w - 1));
  my = static_cast<int>(std::clamp<long long>(py, 0, mode_h - 1));
}

void mode_to_window(const Viewport& v, int mode_w, int mode_h, int win_w, int win_h, int out_w,
                    int out_h, int mx, int my, int& wx, int& wy) {
  if (mode_w <= 0 || mode_h <= 0 || out_w <= 0 || out_h <= 0) {
    wx = wy = 0;
    return;
  }
  // Centre of the mode pixel in output pixels (twice, to stay in integers), then points.
  long long ox2 = 2LL * v.x + (2LL * mx + 1) * v.w / mode_w;
  long long oy2 = 2LL * v.y + (2LL * my + 1) * v.h / mode_h;
  wx = static_cast<int>(ox2 * win_w / (2LL * out_w));
  wy = static_cast<int>(oy2 * win_h / (2LL * out_h));
}

}  // namespace platform
