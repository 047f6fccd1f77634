// The start-up, in its order: switches, mouse, dataset choice, summary, a button to go
// on, graphics, the first map, then the command loop.
#include "control/startup.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "control/command_loop.h"
#include "control/map_view.h"
#include "control/session.h"
#include "dataset/dataset_files.h"
#include "dataset/dataset_name.h"
#include "filesel/file_chooser.h"
#include "graphics/palette.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "host/failure.h"
#include "host/text_encoding.h"
#include "mapdraw/map_display.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dos_search.h"
#include "platform/process.h"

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

// After "No files present or chosen.": when the folder holds no dataset at all, what was
// looked for where, and how to make one.
std::string no_dataset_note() {
  platform::DosSearch search;
  platform::DosFileInfo found;
  if (platform::dos_find_first("*.atr", search, found)) return {};  // chosen none of them
  std::error_code ec;
  const std::string folder = std::filesystem::current_path(ec).string();
  return "No dataset here: looked for *.atr files in " + host::terminal_safe(folder) +
         ". A dataset is three files NAME.hdr, NAME.atr and NAME.bin; isocheck-import makes "
         "one from contours in any format GDAL reads (isocheck-import contours.gpkg SITE), "
         "then start isocheck in that folder.\n";
}

// After a dataset that cannot be opened: when the chosen file's name holds a dot before its
// extension, why isocheck looked for other files than the chosen one.
std::string dotted_name_note(const std::string& chosen, const host::Failure& failure) {
  const std::string base = without_dataset_extension(chosen);
  if (base == chosen_base_name(chosen) || !failure.message().starts_with("Could not open")) {
    return {};
  }
  return "'" + host::terminal_safe(chosen) +
         "' was chosen: isocheck names a dataset by its file name up to the first dot, so it "
         "opened '" +
         host::terminal_safe(chosen_base_name(chosen)) +
         "'; rename the three files (.hdr, .atr, .bin) to a name without a dot.\n";
}

}  // namespace

namespace {

[[noreturn]] void start_and_run(int argc, char** argv) {
  // For the whole run; a fresh start-up in the same process starts from a fresh record.
  // The first starts from the one made here: its profile arrays (150 KB) are still the
  // zeros of static storage, and resetting them would fault in their pages for nothing.
  static Session s;
  static bool started = false;
  if (started) s = Session{};
  started = true;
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
  if (choose_file("*.atr", chosen) < 0) {
    platform::fail("No files present or chosen.\n\n%s", no_dataset_note().c_str());
  }

  s.base_name = chosen_base_name(chosen);
  s.output_name = s.base_name;
  platform::console_printf("Working file set -- '%s'\n", host::terminal_safe(s.base_name).c_str());

  try {
    std::vector<std::int32_t> offsets;
    read_hdr(s.base_name, s.dataset_frame, screen_width, screen_height, &offsets);
    keep_record_offsets(s.base_name, std::move(offsets));
    DelZ = read_atr(s.base_name, s.working_frame);
  } catch (const host::Failure& failure) {
    throw host::Failure(failure.message() + dotted_name_note(chosen, failure), failure.screen());
  }

  const MapFrame& f = s.dataset_frame;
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
  s.return_row = static_cast<std::int16_t>(y);
  s.return_col = static_cast<std::int16_t>(x);

  start_map_status(s);
  current_video_type = boot_video(current_video_type);
  load_system_palette();

  // The dataset frame was projected for the screen size before graphics started; project
  // it again for the mode in force so that the whole dataset fits the screen.
  project_frame(s.dataset_frame, screen_width, screen_height);
  s.working_frame = s.dataset_frame;

  draw_map(s.working_frame, s.base_name);
  run_command_loop(s);
}

}  // namespace

void isocheck_main(int argc, char** argv) {
  try {
    start_and_run(argc, argv);
  } catch (const host::Failure& failure) {
    end_with_failure(failure);
  }
}
