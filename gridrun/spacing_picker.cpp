// The crosshair has a save area of its own: crosshair_buffer belongs to the zoom box and
// the crosshair pick.
#include "gridrun/spacing_picker.h"

#include <array>
#include <cstdint>

#include "graphics/draw.h"
#include "graphics/pointer.h"
#include "graphics/saturating_cast.h"
#include "gridrun/grid_lattice.h"

namespace {

constexpr int CROSSHAIR_ARM = 5;
constexpr int START_SPACING = 8;

std::array<std::uint8_t, 4 * CROSSHAIR_ARM> spacing_crosshair_save;

int screen_position(float v) {
  return saturating_cast<std::int16_t>(static_cast<double>(v));
}

}  // namespace

FrameRectangle frame_rectangle(const MapFrame& frame) {
  const int x0 = screen_position(frame.B0 + frame.B1 * frame.minlon);
  const int x1 = screen_position(frame.B0 + frame.B1 * frame.maxlon);
  const int y0 = screen_position(frame.A0 + frame.A1 * frame.maxlat);
  const int y1 = screen_position(frame.A0 + frame.A1 * frame.minlat);
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

GridSpacing pick_grid_spacing(const MapFrame& frame) {
  const FrameRectangle r = frame_rectangle(frame);
  GridSpacing s{START_SPACING, START_SPACING};
  int cx = START_SPACING, cy = START_SPACING;  // where the crosshair is drawn
  pointer_place(cy, cx);
  draw_crosshair(cx, cy, CROSSHAIR_ARM, spacing_crosshair_save.data());
  xor_grid(r.x0, r.y0, r.w, r.h, s.gx, s.gy);

  int right = 0, left = 0, y = 0, x = 0;
  do {
    pointer_poll(right, left, y, x);
    // A spacing is at least one pixel.
    if (y < 1) {
      y = 1;
      pointer_place(y, x);
    }
    if (x < 1) {
      x = 1;
      pointer_place(y, x);
    }
    follow_with_crosshair(cx, cy, x, y, CROSSHAIR_ARM, spacing_crosshair_save.data());
    if (left) {
      xor_grid(r.x0, r.y0, r.w, r.h, s.gx, s.gy);
      s = {x, y};
      xor_grid(r.x0, r.y0, r.w, r.h, s.gx, s.gy);
    }
  } while (!right);
  xor_grid(r.x0, r.y0, r.w, r.h, s.gx, s.gy);
  return s;
}
