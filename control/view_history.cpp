/*
 * Computes the view a wheel turn leads to and keeps a stack of earlier views. wheel_frame only
 * returns a frame, so the caller decides whether to push the old one. The stack is one static
 * vector shared by push, pop and clear, without a lock.
 */
#include "control/view_history.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/video.h"

namespace {

constexpr std::size_t MAX_VIEWS = 100;  // the oldest views are forgotten beyond this

std::vector<MapFrame>& history() {
  static std::vector<MapFrame> views;
  return views;
}

// Moves lo..hi (keeping its length) inside wlo..whi.
void keep_inside(float& lo, float& hi, float wlo, float whi) {
  // Assumes lo..hi is no longer than wlo..whi; 8..12 within 0..10 becomes 6..10.
  if (hi > whi) {
    lo -= hi - whi;
    hi = whi;
  }
  if (lo < wlo) {
    hi += wlo - lo;
    lo = wlo;
  }
}

}  // namespace

MapFrame wheel_frame(const MapFrame& view, const MapFrame& whole, int x, int y, int steps) {
  if (steps == 0) return view;
  const double f = std::pow(2.0, -steps);
  double latrange = static_cast<double>(view.latrange) * f;
  double lonrange = static_cast<double>(view.lonrange) * f;
  if (latrange >= whole.latrange && lonrange >= whole.lonrange) return whole;
  // Shrinks both ranges by one factor so their proportions hold: 8 by 12 degrees in a whole of 10
  // by 10 gives 10/12, hence 6.67 by 10.
  const double fit = std::min({1.0, static_cast<double>(whole.latrange) / latrange,
                               static_cast<double>(whole.lonrange) / lonrange});
  latrange *= fit;
  lonrange *= fit;
  // The scale the new view will have (degrees of latitude per pixel), and the middle that
  // puts the pointer's point under the pointer at that scale.
  const double s = -static_cast<double>(view.a1) * f * fit;
  const double lat = frame_lat(view, y), lon = frame_lon(view, x);
  const double midlat = lat + s * (y - screen_height / 2);
  const double coslat = std::cos(midlat * 3.14159265358979323846 / 180.0);
  // A degree of longitude is shorter by cos(latitude), so a pixel spans more degrees of it.
  const double midlon = lon - s / coslat * (x - screen_width / 2);
  MapFrame next = view;
  next.minlat = static_cast<float>(midlat - latrange / 2);
  next.maxlat = static_cast<float>(midlat + latrange / 2);
  next.minlon = static_cast<float>(midlon - lonrange / 2);
  next.maxlon = static_cast<float>(midlon + lonrange / 2);
  keep_inside(next.minlat, next.maxlat, whole.minlat, whole.maxlat);
  keep_inside(next.minlon, next.maxlon, whole.minlon, whole.maxlon);
  // The edges have moved, so the projection copied from view must be computed again.
  project_frame(next, screen_width, screen_height);
  return next;
}

void history_push(const MapFrame& view) {
  std::vector<MapFrame>& h = history();
  if (h.size() == MAX_VIEWS) h.erase(h.begin());
  h.push_back(view);
}

bool history_pop(MapFrame& view) {
  std::vector<MapFrame>& h = history();
  if (h.empty()) return false;
  view = h.back();
  h.pop_back();
  return true;
}

void history_clear() {
  history().clear();
}
