// The start-up, in its order: switches, mouse, dataset choice, summary, a button to go
// on, graphics, the first map, then the command loop.
#include "control/startup.h"

#include <string>

#include "control/command_loop.h"
#include "control/map_view.h"
#include "control/program_state.h"
#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "filesel/file_chooser.h"
#include "graphics/palette.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/process.h"
#include "host/text_encoding.h"

namespace {

// The last /A, /B, /X or /Y among the arguments. argv[0] is left out: the program's own
// path (/bin/isocheck) would count as a switch.
char video_switch(int argc, char** argv, char current) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '/') continue;
    switch (a[1]) {
      case 'A':
      case 'a':
        current = 'A';
        break;
      case 'B':
      case 'b':
        current = 'B';
        break;
      case 'X':
      case 'x':
        current = 'X';
        break;
      case 'Y':
      case 'y':
        current = 'Y';
        break;
      default:
        break;
    }
  }
  return current;
}

}  // namespace

namespace {

[[noreturn]] void start_and_run(int argc, char** argv) {
  menu_row = 5;
  menu_col = 0;
  current_video_type = video_switch(argc, argv, current_video_type);

  if (pointer_start(4) < 0) {
    platform::fail("\n\n\n\nNO MOUSE FOUND -- YOU MUST HAVE A MOUSE TO RUN THIS PROGRAM\n\n\n");
  }
  platform::console_printf("Mouse initialized.\n\n");
  has_mouse = 4;

  pointer_yrange(0, screen_height - 1);
  pointer_xrange(0, screen_width - 1);

  // Without a display the user would pick a dataset only to learn that no map can show.
  if (!platform::backend().display_reachable()) platform::fail("Could not Boot Video Board.\n\n");

  std::string chosen;
  if (choose_file("*.atr", chosen) < 0) platform::fail("No files present or chosen.\n\n");

  base_name = chosen.substr(0, chosen.find('.'));
  output_name = base_name;
  platform::console_printf("Working file set -- '%s'\n",
                           host::terminal_safe(base_name).c_str());

  read_hdr(base_name, dataset_frame, screen_width, screen_height);
  DelZ = read_atr(base_name, working_frame);

  const MapFrame& f = dataset_frame;
  platform::console_printf(" Lat  max = %11.6f min = %11.6f    range = %11.6f\n", f.maxlat,
                           f.minlat, static_cast<double>(f.maxlat - f.minlat));
  platform::console_printf(" Lon  max = %11.6f min = %11.6f    range = %11.6f\n", f.maxlon,
                           f.minlon, static_cast<double>(f.maxlon - f.minlon));
  platform::console_printf(" Del Z = %ld\n", static_cast<long>(DelZ));
  platform::console_printf("\n               HIT ANY MOUSE BUTTON TO CONTINUE\n\n");

  int right = 0, left = 0, y = 0, x = 0;
  do {
    pointer_poll(right, left, y, x);
  } while (!left && !right);
  return_row = static_cast<std::int16_t>(y);
  return_col = static_cast<std::int16_t>(x);

  start_map_status();
  current_video_type = boot_video(current_video_type);
  load_system_palette();

  // The dataset frame was projected for the screen size before graphics started; project
  // it again for the mode in force so that the whole dataset fits the screen.
  project_frame(dataset_frame, screen_width, screen_height);
  working_frame = dataset_frame;

  draw_map(working_frame, base_name);
  run_command_loop();
}

}  // namespace

void isocheck_main(int argc, char** argv) {
  try {
    start_and_run(argc, argv);
  } catch (const host::Failure& failure) {
    end_with_failure(failure);
  }
}
