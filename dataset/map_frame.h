// The view of a map: extents, Z extremes and the linear transform between
// latitude/longitude (decimal degrees) and screen pixels, all 32-bit floats.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/saturating_cast.h"

struct MapFrame {
  float maxlat = 0, minlat = 0;      // degrees
  float maxlon = 0, minlon = 0;      // degrees
  float maxz = 0, minz = 0;          // contour values
  float midlat = 0, midlon = 0;      // degrees
  float coslat = 0;                  // cosine of midlat
  float latrange = 0, lonrange = 0;  // degrees
  float a0 = 0, a1 = 0;              // lat = a0 + a1 * row      (degrees, degrees per pixel)
  float b0 = 0, b1 = 0;              // lon = b0 + b1 * column
  float A0 = 0, A1 = 0;              // row = A0 + A1 * lat      (pixels, pixels per degree)
  float B0 = 0, B1 = 0;              // column = B0 + B1 * lon
};

// Derives the middle, ranges and coefficients from the four extents for a screen of
// screen_width x screen_height pixels. A middle latitude not inside (-90, 90) throws a
// host::Failure ("Bad latitude -- cannot scale longitude.", from the text screen).
void project_frame(MapFrame& frame, int screen_width, int screen_height);

// Forward transform to pixels: truncation toward zero, saturating at the int32 limits
// (on the screen this is the 16-bit conversion; off it, far points stay far).
inline std::int32_t frame_column(const MapFrame& frame, float lon) {
  return saturating_cast<std::int32_t>(static_cast<double>(frame.B0) +
                                       static_cast<double>(frame.B1) * lon);
}
inline std::int32_t frame_row(const MapFrame& frame, float lat) {
  return saturating_cast<std::int32_t>(static_cast<double>(frame.A0) +
                                       static_cast<double>(frame.A1) * lat);
}

// Both transforms of a point; false when the point has no position (a coordinate or a
// coefficient that is not a number): such a point is not drawn and no line joins it.
inline bool frame_pixel(const MapFrame& frame, float lat, float lon, std::int32_t& x,
                        std::int32_t& y) {
  const double fx = static_cast<double>(frame.B0) + static_cast<double>(frame.B1) * lon;
  const double fy = static_cast<double>(frame.A0) + static_cast<double>(frame.A1) * lat;
  if (std::isnan(fx) || std::isnan(fy)) return false;
  x = saturating_cast<std::int32_t>(fx);
  y = saturating_cast<std::int32_t>(fy);
  return true;
}

// Inverse transform of a pixel.
float frame_lat(const MapFrame& frame, int row);
float frame_lon(const MapFrame& frame, int column);

// The latitude of a screen row and the longitude of a column as Check Lat and Check Lon
// cut them: float arithmetic on the frame's coefficients.
float lat_line_at(const MapFrame& frame, int row);
float lon_line_at(const MapFrame& frame, int column);
