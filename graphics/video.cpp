// Video start-up: the mode is chosen by letter and falls back towards the end of the
// table when the adapter cannot set it.
#include "graphics/video.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "platform/adapter_modes.h"
#include "platform/console.h"
#include "platform/config_files.h"
#include "platform/process.h"


std::int16_t screen_width = 1024;
std::int16_t screen_height = 768;
char current_video_type = 0;
std::int16_t current_mode_number = -1;
std::int16_t previous_video_mode = 3;
std::int16_t adapter_started = 0;
std::int16_t svga_method = 0;
char force_mode = 0;
std::int16_t palette_floor = 0;
std::int16_t palette_headroom = 0;

// The first table entry with the letter decides, as in boot_video's own lookup.
int video_type_colours(char letter) {
  for (const platform::AdapterMode& m : platform::ADAPTER_MODES) {
    if (m.letter == letter) return m.colours;
  }
  return 0;
}

// Clearing adapter_started is what makes the next boot_video read the boot files and choose a mode
// afresh.
void reset_video() {
  screen_width = 1024;
  screen_height = 768;
  current_video_type = 0;
  current_mode_number = -1;
  previous_video_mode = 3;
  adapter_started = 0;
  svga_method = 0;
  force_mode = 0;
  palette_floor = 0;
  palette_headroom = 0;
}

namespace {

void read_boot_files() {
  svga_method = 0;
  if (std::FILE* f = platform::open_config("boot.typ")) {
    char word[16] = {};
    if (std::fscanf(f, "%15s", word) == 1) {
      // The length test comes first: it refuses longer words that merely begin with VESA, and it
      // keeps the index within both strings.
      bool vesa = std::strlen(word) == 4;
      for (int i = 0; vesa && i < 4; ++i) {
        vesa = std::toupper(static_cast<unsigned char>(word[i])) == "VESA"[i];
      }
      if (vesa) svga_method = 1;
    }
    std::fclose(f);
  }
  palette_floor = 0;
  if (std::FILE* f = platform::open_config("projectr.typ")) {
    int floor = 0, headroom = 0;
    // Both numbers must parse, or neither is stored.
    if (std::fscanf(f, "%d %d", &floor, &headroom) == 2) {
      palette_floor = static_cast<std::int16_t>(floor);
      palette_headroom = static_cast<std::int16_t>(headroom);
    }
    std::fclose(f);
  }
}

// The first byte is the letter and the second the force flag, so "BF" asks for B without a test. A
// line end as second byte is stored too, but only 'F' has an effect in boot_video.
char read_video_type() {
  std::FILE* f = platform::open_config("givvideo.typ");
  if (!f) {
    force_mode = 0;
    return 'X';
  }
  const int first = std::fgetc(f);
  const int second = first == EOF ? EOF : std::fgetc(f);
  std::fclose(f);
  force_mode = second == EOF ? 0 : static_cast<char>(second);
  return first == EOF ? 0 : static_cast<char>(first);
}

}  // namespace

char boot_video(char type) {
  // Must run before svga_start, which is given the svga_method read here.
  if (adapter_started == 0) read_boot_files();
  if (type == 0) type = read_video_type();
  // Once the adapter is started, the mode chosen then is set again without a new search; type only
  // affects the mouse speed and the returned letter.
  if (adapter_started == 1) {
    kit::set_mode(current_mode_number);
    pointer_start(pointer_scale);
    if (type == 'B') kit::mouse_speed(5, 10);
    return type;
  }
  if (kit::svga_start(svga_method) < 0) fail_in_text_mode("Could not Boot Video Board.\n\n");
  // Noted before the first set_mode, as restore_text_mode goes back to this mode.
  previous_video_mode = static_cast<std::int16_t>(kit::get_mode());
  adapter_started = 1;

  const auto& modes = platform::ADAPTER_MODES;
  // The table's size stands for "letter not found".
  std::size_t asked = modes.size();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].letter == type) {
      asked = i;
      break;
    }
  }
  if (asked == modes.size())
    fail_in_text_mode("Could not identify Video Type '%c'.\n\n", type);

  const platform::AdapterMode* chosen = nullptr;
  if (force_mode == 'F') {
    chosen = &modes[asked];
  } else {
    // The table order is the fallback order: if entry 2 was asked for and fails its test, entries
    // 3, 4 and so on are tried, never the earlier ones.
    for (std::size_t i = asked; i < modes.size() && !chosen; ++i) {
      if (kit::test_mode(modes[i].mode, 1)) chosen = &modes[i];
    }
  }
  if (!chosen) fail_in_text_mode("Could not Boot for Video Type '%c'.\n\n", type);
  // After a fallback this differs from the letter asked for, and it is also what the caller gets
  // back.
  current_video_type = chosen->letter;

  current_mode_number = static_cast<std::int16_t>(chosen->mode);
  kit::set_mode(current_mode_number);
  pointer_start(pointer_scale);
  screen_width = static_cast<std::int16_t>(chosen->width);
  screen_height = static_cast<std::int16_t>(chosen->height);
  // Comes after pointer_start, which sets POINTER_SPEED on both axes and would overwrite these
  // speeds.
  if (chosen->letter == 'B') kit::mouse_speed(5, 10);
  return chosen->letter;
}

// The mode goes first, since the mouse is fitted to the mode in force and the text screen is
// cleared last.
void restore_text_mode() {
  kit::set_mode(previous_video_mode);
  kit::mouse_init();
  kit::reset();
}

void fail_in_text_mode(const char* format, ...) {
  restore_text_mode();
  std::va_list args;
  va_start(args, format);
  platform::console_vprintf(format, args);
  va_end(args);
  platform::exit_program(host::EXIT_FAILURE_MESSAGE);
}

void end_with_failure(const host::Failure& failure) {
  if (failure.screen() == host::FailureScreen::text) {
    // The message goes in as an argument, so a percent sign in it is not taken for a format. This
    // call does not return, so platform::fail serves only the other case.
    fail_in_text_mode("%s", failure.message().c_str());
  }
  platform::fail("%s", failure.message().c_str());
}
