// The equirectangular view about the middle latitude: one pixel covers the same ground
// distance north-south and east-west at the middle of the area, which is placed at the
// centre of the screen. Every result is stored as a float, computed in double.
#include "dataset/map_frame.h"

#include <cmath>
#include <cstdio>

#include "host/failure.h"

namespace {

constexpr double DEGREES_TO_RADIANS = 0.01745329251;  // the stored factor, not exactly pi/180
constexpr double MARGIN = 1.05;

float to_float(double v) {
  return static_cast<float>(v);
}

}  // namespace

void project_frame(MapFrame& f, int screen_width, int screen_height) {
  f.midlat = to_float((static_cast<double>(f.minlat) + f.maxlat) * 0.5);
  if (!(f.midlat > -90.0f && f.midlat < 90.0f)) {
    char text[256];
    std::snprintf(
        text, sizeof text,
        "Bad latitude -- cannot scale longitude.\n\nmidlat = %f\nminlat = %f\nmaxlat = %f\n",
        static_cast<double>(f.midlat), static_cast<double>(f.minlat),
        static_cast<double>(f.maxlat));
    throw host::Failure(text, host::FailureScreen::text);
  }
  f.coslat = to_float(std::cos(static_cast<double>(f.midlat) * DEGREES_TO_RADIANS));
  f.latrange = to_float(static_cast<double>(f.maxlat) - f.minlat);
  f.lonrange = to_float(static_cast<double>(f.maxlon) - f.minlon);
  f.midlon = to_float((static_cast<double>(f.maxlon) + f.minlon) * 0.5);

  // Degrees of latitude per pixel that fit each range on the screen; a longitude range
  // spans lonrange * coslat degrees of latitude on the ground.
  const float sx = to_float(static_cast<double>(f.lonrange) * f.coslat / screen_width);
  const float sy = to_float(static_cast<double>(f.latrange) / screen_height);
  float s = sx < sy ? sy : sx;
  s = to_float(s * MARGIN);

  const double cx = screen_width / 2, cy = screen_height / 2;  // integer halves
  f.a1 = -s;
  f.a0 = to_float(static_cast<double>(f.a1) * -cy + f.midlat);
  f.b1 = to_float(static_cast<double>(s) / f.coslat);
  f.b0 = to_float(static_cast<double>(f.b1) * -cx + f.midlon);
  f.A1 = to_float(-(1.0 / s));
  f.A0 = to_float(cy - static_cast<double>(f.midlat) * f.A1);
  f.B1 = to_float(static_cast<double>(f.coslat) / s);
  f.B0 = to_float(cx - static_cast<double>(f.midlon) * f.B1);
}

float frame_lat(const MapFrame& f, int row) {
  return static_cast<float>(static_cast<double>(f.a0) + static_cast<double>(f.a1) * row);
}

float frame_lon(const MapFrame& f, int column) {
  return static_cast<float>(static_cast<double>(f.b0) + static_cast<double>(f.b1) * column);
}

float lat_line_at(const MapFrame& frame, int row) {
  return frame.a0 + frame.a1 * static_cast<float>(row);
}

float lon_line_at(const MapFrame& frame, int column) {
  return frame.b0 + frame.b1 * static_cast<float>(column);
}
