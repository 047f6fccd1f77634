// Stage one of Process: the user lays a lattice over the map and sets the grid spacing in
// pixels by pointing at it (the pointer's column is the horizontal spacing, its row the
// vertical one).
#pragma once

#include "dataset/map_frame.h"

struct GridSpacing {
  int gx = 8;  // pixels between vertical lattice runs
  int gy = 8;  // pixels between horizontal lattice runs
};

// The frame's extents on the screen: corners truncated to 16-bit pixels.
struct FrameRectangle {
  int x0 = 0, y0 = 0;  // top-left pixel
  int w = 0, h = 0;    // pixels, both edges included
};

FrameRectangle frame_rectangle(const MapFrame& frame);

// Runs the picker in graphics until the right button or Esc and returns the spacing the
// last left click (left or middle button, or Enter) applied: 8 x 8 without one. Leaves
// the crosshair on the screen and the lattice erased.
GridSpacing pick_grid_spacing(const MapFrame& frame);
