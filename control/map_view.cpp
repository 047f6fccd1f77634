#include "control/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/program_state.h"
#include "control/view_history.h"
#include "dataset/dataset_files.h"
#include "mapdraw/level_colours.h"
#include "mapdraw/map_display.h"
#include "graphics/video.h"
#include "platform/mouse_driver.h"

namespace {

constexpr double KM_PER_DEGREE = 111.195;  // on a sphere of the Earth's mean radius
constexpr int LEGEND_MARKS = 12;

std::string degrees(double v, char positive, char negative) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f %c", std::fabs(v), v < 0 ? negative : positive);
  return text;
}

void show(const MapFrame& next) {
  working_frame = next;
  draw_map(working_frame, base_name);
}

}  // namespace

void start_map_status() {
  static const platform::StatusView* view = nullptr;  // for the whole run
  platform::set_screenshot_base(base_name);
  if (!view) view = new platform::StatusView(describe_map);
}

void map_wheel() {
  int x = 0, y = 0;
  const int steps = platform::mouse_wheel_take(x, y);
  if (steps == 0) return;
  const MapFrame next =
      wheel_frame(working_frame, dataset_frame, std::clamp(x, 0, screen_width - 1),
                  std::clamp(y, 0, screen_height - 1), steps);
  const MapFrame& w = working_frame;
  if (next.maxlat == w.maxlat && next.minlat == w.minlat && next.maxlon == w.maxlon &&
      next.minlon == w.minlon) {
    return;  // out from the whole dataset
  }
  history_push(working_frame);
  show(next);
}

void map_back() {
  MapFrame previous;
  if (!history_pop(previous)) {
    platform::status_message("no earlier view (Reset shows the whole dataset)");
    return;
  }
  show(previous);
}

void map_toggle_levels() {
  if (level_colours_on()) {
    level_colours_stop();
  } else {
    MapFrame levels;
    read_atr(base_name, levels);
    if (!level_colours_start(levels.minz, levels.maxz)) {
      platform::status_message("colour by level needs a 256-colour video mode");
      return;
    }
  }
  draw_map(working_frame, base_name);
}

void map_reset() {
  history_clear();
  show(dataset_frame);
}

void map_zoom_to(const MapFrame& next) {
  history_push(working_frame);
  show(next);
}

void map_single_colour() {
  if (!level_colours_on()) return;
  level_colours_stop();
  draw_map(working_frame, base_name);
}

platform::StatusText describe_map(int x, int y) {
  const MapFrame& f = working_frame;
  const double lat = frame_lat(f, y), lon = frame_lon(f, x);
  const double across = std::fabs(static_cast<double>(f.b1)) * screen_width *
                        std::cos(static_cast<double>(f.midlat) * M_PI / 180.0) * KM_PER_DEGREE;
  char scale[48];
  std::snprintf(scale, sizeof scale, "view %.3g km across", across);
  platform::StatusText t;
  t.where = "lat " + degrees(lat, 'N', 'S') + "  lon " + degrees(lon, 'E', 'W') + "   " + scale +
            "   " + base_name;
  t.hint = "menu: left/Enter choose  right/Esc cancel   wheel zoom  Backspace back  c colours";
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
