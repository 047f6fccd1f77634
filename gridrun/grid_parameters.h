// The grid handed to gridder: latitude lines laid from the upper-left corner towards
// smaller latitudes, longitude lines towards larger longitudes.
#pragma once

#include <cstdint>

#include "dataset/map_frame.h"
#include "gridrun/spacing_picker.h"

constexpr int MAX_GRID_LINES = 32767;  // the line counts are 16-bit

struct GridParameters {
  double ul_lat = 0, ul_lon = 0;          // upper-left grid corner, degrees
  double lr_lat = 0, lr_lon = 0;          // lower-right limit, degrees
  double del_lat = 0, del_lon = 0;        // degrees between grid lines, both positive
  std::int16_t num_lat = 0, num_lon = 0;  // numbers of latitude and longitude lines
  float flexibility = 0.3f;               // spline flexibility: 0 no curve, 1 the full curve
};

// The corners of the frame and the picked spacing in degrees (a1 is negative).
GridParameters start_parameters(const MapFrame& frame, GridSpacing spacing);
