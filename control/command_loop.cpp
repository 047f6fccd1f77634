/*
 * Runs the map's main menu over and over and carries out the command whose key it returns. The
 * commands work on one Session, whose working_frame is the view shown; those that change the view
 * go through map_view, which keeps the history and redraws. The loop has no way out but ending the
 * program or an exception.
 */
#include "control/command_loop.h"

#include "control/map_view.h"
#include "control/session.h"
#include "control/zoom_box.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "gridrun/process_grid.h"
#include "input/menu.h"
#include "input/menu_tables.h"
#include "mapdraw/map_display.h"
#include "mapdraw/mark_segments.h"
#include "mapdraw/valid_area.h"
#include "platform/process.h"
#include "profile/profile_views.h"

namespace {

// A box over the middle half of the screen, edited by the user, becomes the view.
void zoom(Session& s) {
  // The starting box, in pixels: on a 640 x 480 screen it is 320 x 240 with its corner at 160,
  // 120.
  std::int16_t left = static_cast<std::int16_t>(screen_width / 4);
  std::int16_t top = static_cast<std::int16_t>(screen_height / 4);
  std::int16_t width = static_cast<std::int16_t>(screen_width / 2);
  std::int16_t height = static_cast<std::int16_t>(screen_height / 2);
  zoom_box(s.working_frame, left, top, width, height);

  // w refers to the session's own frame, so it has to be read in full before map_zoom_to()
  // replaces that frame.
  const MapFrame& w = s.working_frame;
  MapFrame next;
  // A row's latitude is a0 + a1 * row, a column's longitude b0 + b1 * column. With a0 = 50, a1 =
  // -0.01, top = 120 and height = 240, maxlat is 48.8 and minlat 46.4.
  next.maxlat = w.a0 + w.a1 * static_cast<float>(top);
  next.minlat = w.a0 + w.a1 * static_cast<float>(top + height);
  next.maxlon = w.b0 + w.b1 * static_cast<float>(left + width);
  next.minlon = w.b0 + w.b1 * static_cast<float>(left);
  project_frame(next, screen_width, screen_height);
  map_zoom_to(s, next);
}

// Keys the menu returns besides its own entries. One added here needs a case in command_loop()
// too, or it just brings the menu back.
constexpr char MAP_KEYS[] = {MAP_KEY_LEVELS, MAP_KEY_BACK};

}  // namespace

namespace {

[[noreturn]] void command_loop(Session& s) {
  for (;;) {
    const char key = run_menu(MainMenu, MENU_BACKGROUND, MENU_NORMAL, MENU_HIGHLIGHT, MENU_DISABLED,
                              0, screen_width - 1, 0, screen_height - 1, s.return_row, s.return_col,
                              s.menu_row, s.menu_col, MenuShortcuts{MAP_KEYS, true});
    switch (key) {
      case MAIN_KEY_ZOOM:
        zoom(s);
        break;
      case MAIN_KEY_RESET:
        map_reset(s);
        break;
      case MENU_WHEEL:
        map_wheel(s);
        break;
      case MAP_KEY_BACK:
        map_back(s);
        break;
      case MAP_KEY_LEVELS:
        map_toggle_levels(s);
        break;
      case MAIN_KEY_VALID_AREA:
        map_single_colour(s);  // the painter finds the contours by their one colour
        valid_area();
        break;
      case MAIN_KEY_MARK_SEGS:
        mark_segments(s.working_frame, s.base_name);
        break;
      case MAIN_KEY_CHECK_LAT:
        lat_profile(s.profile, s.working_frame, s.base_name);
        break;
      case MAIN_KEY_CHECK_LON:
        lon_profile(s.profile, s.working_frame, s.base_name);
        break;
      case MAIN_KEY_PROCESS:
        // There is no break: when process_grid() returns, control runs on into the exit case, so
        // this command ends the program as well.
        process_grid(s.working_frame, s.base_name, s.output_name);
      case MAIN_KEY_EXIT:
        // The text screen is put back first, since nothing after exit_program() would run.
        restore_text_mode();
        platform::exit_program(0);
      default:
        break;  // 27 and keys without a command: the menu again
    }
  }
}

}  // namespace

void run_command_loop(Session& s) {
  try {
    // command_loop() never returns, so this function ends through the handler below or by another
    // exception passing through; end_with_failure() must not return either, as this function is
    // declared noreturn.
    command_loop(s);
  } catch (const host::Failure& failure) {
    end_with_failure(failure);
  }
}
