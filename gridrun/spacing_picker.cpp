// The crosshair has a save area of its own: crosshair_buffer belongs to the zoom box and
// the crosshair pick.
#include "gridrun/spacing_picker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "graphics/draw.h"
#include "graphics/pointer.h"
#include "host/saturating_cast.h"
#include "gridrun/grid_dialogue.h"
#include "gridrun/grid_lattice.h"
#include "platform/status_strip.h"

namespace {

constexpr int CROSSHAIR_ARM = 5;
constexpr int START_SPACING = 8;

std::array<std::uint8_t, 4 * CROSSHAIR_ARM> spacing_crosshair_save;

int screen_position(float v) {
  return saturating_cast<std::int16_t>(static_cast<double>(v));
}

constexpr double KM_PER_DEGREE = 111.195;  // on a sphere of the Earth's mean radius

// The strip while the lattice is laid: the spacing the pointer points at, in degrees and
// km, and the line counts Process would lay with it.
platform::StatusText describe_spacing(const MapFrame& frame, int gx, int gy) {
  GridParameters p = start_parameters(frame, {std::max(gx, 1), std::max(gy, 1)});
  lay_grid_lines(p);
  const double coslat = std::cos(static_cast<double>(frame.midlat) * M_PI / 180.0);
  char where[160];
  std::snprintf(
      where, sizeof where,
      "spacing %d x %d px: %.5f deg lon (%.3g km) x %.5f deg lat (%.3g km)   %d x %d lines",
      std::max(gx, 1), std::max(gy, 1), p.del_lon, p.del_lon * coslat * KM_PER_DEGREE, p.del_lat,
      p.del_lat * KM_PER_DEGREE, p.num_lon, p.num_lat);
  platform::StatusText t;
  t.where = where;
  t.hint = "left/Enter: lay this spacing   right/Esc: go on with the last one laid";
  t.help = {"move    the pointer's column and row are the spacing in pixels",
            "left    (or Enter) lays the lattice at that spacing",
            "right   (or Esc) goes on to the grid's questions in the terminal"};
  return t;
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
  const platform::StatusView view([&](int x, int y) { return describe_spacing(frame, x, y); });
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
