// The view of a map: extents, Z extremes and the linear transform between
// latitude/longitude (decimal degrees) and screen pixels, all 32-bit floats.
#pragma once

#include <cstdint>

struct MapFrame {
  float maxlat = 0, minlat = 0;  // degrees
  float maxlon = 0, minlon = 0;  // degrees
  float maxz = 0, minz = 0;      // contour values
  float midlat = 0, midlon = 0;  // degrees
  float coslat = 0;              // cosine of midlat
  float latrange = 0, lonrange = 0;  // degrees
  float a0 = 0, a1 = 0;  // lat = a0 + a1 * row      (degrees, degrees per pixel)
  float b0 = 0, b1 = 0;  // lon = b0 + b1 * column
  float A0 = 0, A1 = 0;  // row = A0 + A1 * lat      (pixels, pixels per degree)
  float B0 = 0, B1 = 0;  // column = B0 + B1 * lon
};

// Derives the middle, ranges and coefficients from the four extents for the screen
// size in force. Ends the program when the middle latitude is not inside (-90, 90).
void project_frame(MapFrame& frame);

// Forward transform to pixels: truncation toward zero, saturating at the int32 limits.
std::int32_t frame_column(const MapFrame& frame, float lon);
std::int32_t frame_row(const MapFrame& frame, float lat);

// Inverse transform of a pixel.
float frame_lat(const MapFrame& frame, int row);
float frame_lon(const MapFrame& frame, int column);
