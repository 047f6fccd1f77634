/*
 * Changes the view of the main map and describes it for the status strip. A change of view puts
 * the old frame on the history, where it should be found again, and then goes through show(),
 * which sets the session's frame and draws it. The strip's text is worked out from the session
 * when it is asked for, so it follows the current frame without being told.
 */
#include "control/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/view_history.h"
#include "dataset/dataset_files.h"
#include "graphics/video.h"
#include "input/readout.h"
#include "mapdraw/level_colours.h"
#include "mapdraw/map_display.h"
#include "platform/mouse_driver.h"

namespace {

// One degree of a great circle: 2 * pi * 6371 / 360.
constexpr double KM_PER_DEGREE = 111.195;  // on a sphere of the Earth's mean radius
constexpr int LEGEND_MARKS = 12;

// Leaves the history alone and overwrites the current frame, so a caller that wants the old view
// back later has to push it first.
void show(Session& s, const MapFrame& next) {
  s.working_frame = next;
  draw_map(s.working_frame, s.base_name);
}

}  // namespace

void start_map_status(const Session& s) {
  // The callback captures nothing and reads described, so a second call switches the strip to
  // another session while the one view stays registered.
  static const platform::StatusView* view = nullptr;  // for the whole run
  static const Session* described = nullptr;
  platform::set_screenshot_base(s.base_name);
  described = &s;
  if (!view)
    view = new platform::StatusView([](int x, int y) { return describe_map(*described, x, y); });
}

void map_wheel(Session& s) {
  int x = 0, y = 0;
  const int steps = platform::mouse_wheel_take(x, y);
  if (steps == 0) return;
  const MapFrame next =
      wheel_frame(s.working_frame, s.dataset_frame, std::clamp(x, 0, screen_width - 1),
                  std::clamp(y, 0, screen_height - 1), steps);
  const MapFrame& w = s.working_frame;
  // Without this test each such turn would push a copy of the same view, and Backspace would then
  // seem to do nothing.
  if (next.maxlat == w.maxlat && next.minlat == w.minlat && next.maxlon == w.maxlon &&
      next.minlon == w.minlon) {
    return;  // out from the whole dataset
  }
  history_push(s.working_frame);
  show(s, next);
}

void map_back(Session& s) {
  MapFrame previous;
  // The view being left is not pushed, so going back cannot be undone.
  if (!history_pop(previous)) {
    platform::status_message("no earlier view (Reset shows the whole dataset)");
    return;
  }
  show(s, previous);
}

void map_toggle_levels(Session& s) {
  if (level_colours_on()) {
    level_colours_stop();
  } else {
    // The heights are read into a frame of their own, so that the working frame keeps the limits
    // of the current view.
    MapFrame levels;
    read_atr(s.base_name, levels);
    if (!level_colours_start(levels.minz, levels.maxz)) {
      platform::status_message("colour by level needs a 256-colour video mode");
      // Colouring did not start, so the map on the screen still holds and is not drawn again.
      return;
    }
  }
  draw_map(s.working_frame, s.base_name);
}

void map_reset(Session& s) {
  history_clear();
  show(s, s.dataset_frame);
}

void map_zoom_to(Session& s, const MapFrame& next) {
  history_push(s.working_frame);
  show(s, next);
}

void map_single_colour(Session& s) {
  // In single colour already: returning here spares a redraw.
  if (!level_colours_on()) return;
  level_colours_stop();
  draw_map(s.working_frame, s.base_name);
}

platform::StatusText describe_map(const Session& s, int x, int y) {
  const MapFrame& f = s.working_frame;
  const double lat = frame_lat(f, y), lon = frame_lon(f, x);
  // Degrees per column times columns, shrunk by the cosine of the middle latitude: 0.01 * 640 =
  // 6.4 degrees at latitude 60 is 6.4 * 0.5 * 111.195, shown as "view 356 km across". fabs() keeps
  // the width positive whatever the sign of b1.
  const double across = std::fabs(static_cast<double>(f.b1)) * screen_width *
                        std::cos(static_cast<double>(f.midlat) * M_PI / 180.0) * KM_PER_DEGREE;
  char scale[48];
  std::snprintf(scale, sizeof scale, "view %.3g km across", across);
  platform::StatusText t;
  t.where = "lat " + latitude_readout(lat) + "  lon " + longitude_readout(lon) + "   " + scale +
            "   " + s.base_name;
  t.hint = "menu: left/Enter choose  right/Esc cancel   wheel zoom  Backspace back  c colours";
  // The legend stays empty while the map is in a single colour.
  if (level_colours_on()) {
    for (const LevelMark& m : level_legend(DelZ, LEGEND_MARKS)) {
      t.legend.push_back({m.colour, std::to_string(m.z)});
    }
  }
  t.help = {"menu bar   left click or Enter chooses, right click or Esc cancels",
            "arrows     step along the menu", "wheel      zoom in or out by 2 about the pointer",
            "Backspace  back to the view before",
            "c          colour by level on or off (legend in the strip)"};
  return t;
}
