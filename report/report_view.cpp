/*
 * Turns the options and the dataset's extent into the view to check. The frame is projected first,
 * since the sampled lines, the shown bounds and the degrees per pixel are all read from it. The
 * screen size is also left in the shared screen_width and screen_height.
 */
#include "report/report_view.h"

#include <algorithm>
#include <cmath>

#include "dataset/map_frame.h"
#include "graphics/video.h"
#include "platform/adapter_modes.h"

namespace {

// Gives 0 when no adapter mode has this size; the view is still built.
int mode_for(int width, int height) {
  const platform::AdapterMode* m = platform::adapter_mode_of_size(width, height);
  return m ? m->mode : 0;
}

}  // namespace

ReportView make_view(const ReportOptions& o, const Dataset& data) {
  ReportView v;
  v.width = o.width;
  v.height = o.height;
  v.mode = mode_for(o.width, o.height);
  screen_width = static_cast<std::int16_t>(o.width);
  screen_height = static_cast<std::int16_t>(o.height);
  const DatasetExtent& e = data.extent();
  v.frame.maxlat = e.maxlat;
  v.frame.minlat = e.minlat;
  v.frame.maxlon = e.maxlon;
  v.frame.minlon = e.minlon;
  project_frame(v.frame, screen_width, screen_height);
  if (o.have_box) {
    MapFrame& f = v.frame;
    // Corners may come in either order: a box of 50, 10, 40, 20 gives latitudes 40 to 50 and
    // longitudes 10 to 20.
    f.maxlat = std::max(o.box[0], o.box[2]);
    f.minlat = std::min(o.box[0], o.box[2]);
    f.maxlon = std::max(o.box[1], o.box[3]);
    f.minlon = std::min(o.box[1], o.box[3]);
    project_frame(f, screen_width, screen_height);
  }
  // Each distinct line once: at a close zoom neighbouring rows or columns round to the
  // same single-precision latitude or longitude.
  for (int r = 0; r < v.height; r += o.every) {
    // Comparing with the last kept line is enough, as equal values are adjacent. A skipped row
    // enters neither vector, so rows[i] always belongs to lats[i]. The step must be positive for
    // the loop to end.
    const float at = lat_line_at(v.frame, r);
    if (!v.lats.empty() && v.lats.back() == at) continue;
    v.rows.push_back(r);
    v.lats.push_back(at);
  }
  for (int c = 0; c < v.width; c += o.every) {
    const float at = lon_line_at(v.frame, c);
    if (!v.lons.empty() && v.lons.back() == at) continue;
    v.columns.push_back(c);
    v.lons.push_back(at);
  }
  // Latitude may fall as rows go down, so the edge values are sorted before use as bounds.
  const double top = frame_lat(v.frame, 0), bottom = frame_lat(v.frame, v.height - 1);
  const double left = frame_lon(v.frame, 0), right = frame_lon(v.frame, v.width - 1);
  v.lat_lo = std::min(top, bottom);
  v.lat_hi = std::max(top, bottom);
  v.lon_lo = std::min(left, right);
  v.lon_hi = std::max(left, right);
  if (o.have_box) {
    // Findings within the box asked for, not the whole screen the frame fills around it.
    v.lat_lo = std::max<double>(v.lat_lo, std::min(o.box[0], o.box[2]));
    v.lat_hi = std::min<double>(v.lat_hi, std::max(o.box[0], o.box[2]));
    v.lon_lo = std::max<double>(v.lon_lo, std::min(o.box[1], o.box[3]));
    v.lon_hi = std::min<double>(v.lon_hi, std::max(o.box[1], o.box[3]));
  }
  // Only the size of a step matters here, not its direction.
  v.lat_per_pixel = std::fabs(static_cast<double>(v.frame.a1));
  v.lon_per_pixel = std::fabs(static_cast<double>(v.frame.b1));
  return v;
}
