#include "control/command_loop.h"

#include "control/map_view.h"
#include "control/program_state.h"
#include "control/zoom_box.h"
#include "mapdraw/map_display.h"
#include "mapdraw/mark_segments.h"
#include "mapdraw/valid_area.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "gridrun/process_grid.h"
#include "input/menu.h"
#include "input/menu_tables.h"
#include "platform/process.h"
#include "profile/profile_views.h"

namespace {

// A box over the middle half of the screen, edited by the user, becomes the view.
void zoom() {
  std::int16_t left = static_cast<std::int16_t>(screen_width / 4);
  std::int16_t top = static_cast<std::int16_t>(screen_height / 4);
  std::int16_t width = static_cast<std::int16_t>(screen_width / 2);
  std::int16_t height = static_cast<std::int16_t>(screen_height / 2);
  zoom_box(working_frame, left, top, width, height);

  const MapFrame& w = working_frame;
  MapFrame next;
  next.maxlat = w.a0 + w.a1 * static_cast<float>(top);
  next.minlat = w.a0 + w.a1 * static_cast<float>(top + height);
  next.maxlon = w.b0 + w.b1 * static_cast<float>(left + width);
  next.minlon = w.b0 + w.b1 * static_cast<float>(left);
  project_frame(next, screen_width, screen_height);
  map_zoom_to(next);
}

constexpr char MAP_KEYS[] = {MAP_KEY_LEVELS, MAP_KEY_BACK};

}  // namespace

namespace {

[[noreturn]] void command_loop() {
  for (;;) {
    const char key = run_menu(MainMenu, MENU_BACKGROUND, MENU_NORMAL, MENU_HIGHLIGHT, MENU_DISABLED,
                              0, screen_width - 1, 0, screen_height - 1, return_row, return_col,
                              menu_row, menu_col, has_mouse, MenuShortcuts{MAP_KEYS, true});
    switch (key) {
      case 'z':
        zoom();
        break;
      case 'r':
        map_reset();
        break;
      case MENU_WHEEL:
        map_wheel();
        break;
      case MAP_KEY_BACK:
        map_back();
        break;
      case MAP_KEY_LEVELS:
        map_toggle_levels();
        break;
      case 'm':
        map_single_colour();  // the painter finds the contours by their one colour
        valid_area();
        break;
      case 'M':
        mark_segments(working_frame, base_name);
        break;
      case 'T':
        lat_profile(working_frame, base_name);
        break;
      case 'L':
        lon_profile(working_frame, base_name);
        break;
      case 'p':
        process_grid(working_frame, base_name, output_name);
      case 'x':
        restore_text_mode();
        platform::exit_program(0);
      default:
        break;  // 27 and keys without a command: the menu again
    }
  }
}

}  // namespace

void run_command_loop() {
  try {
    command_loop();
  } catch (const host::Failure& failure) {
    end_with_failure(failure);
  }
}
