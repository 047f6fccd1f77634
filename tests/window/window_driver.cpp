// The interactive backend under test: shows a known picture (graphics) or a known text
// screen (text), then polls like the program does and logs what arrives, one line each,
// to the log file. Keys: 'p' places the pointer at (100, 50) (cell (10, 5) in text mode),
// 'v' shows the kit's pointer, 's' logs the status strip's hint, 'x' ends as the menu's
// Exit does. With a MODE (a kit mode number) the picture fills that mode, and a view
// gives the window its status strip.
//
//   window_driver graphics|text LOG [MODE]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "graphics/kit.h"
#include "graphics/video.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/interactive.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen_state.h"
#include "platform/status_strip.h"

namespace {

std::FILE* log_file = nullptr;

void log_line(const char* format, int a = 0, int b = 0, int c = 0) {
  std::fprintf(log_file, format, a, b, c);
  std::fputc('\n', log_file);
  std::fflush(log_file);
}

// Colour indices of the picture: four quadrants and one white pixel at (10, 10).
void draw_picture() {
  const std::uint8_t dac[] = {0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63, 63, 63, 0, 63, 63, 63};
  kit::load_dac(0, 6, dac);
  const int w = platform::screen().width, h = platform::screen().height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      kit::set_colour(1 + (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0));
      kit::point(x, y);
    }
  }
  kit::set_colour(5);
  kit::point(10, 10);
}

// A frame in 71h around a title in 4Fh, in columns 40-59 of rows 0-3.
void draw_text_screen() {
  platform::ScreenState& s = platform::screen();
  auto put = [&](int col, int row, unsigned char ch, unsigned char attr) {
    s.text[row][col] = platform::TextCell{ch, attr};
  };
  for (int c = 41; c < 59; ++c) {
    put(c, 0, 0xCD, 0x71);
    put(c, 3, 0xCD, 0x71);
  }
  for (int r = 1; r < 3; ++r) {
    put(40, r, 0xBA, 0x71);
    put(59, r, 0xBA, 0x71);
  }
  put(40, 0, 0xC9, 0x71);
  put(59, 0, 0xBB, 0x71);
  put(40, 3, 0xC8, 0x71);
  put(59, 3, 0xBC, 0x71);
  const char* title = " SURVEY.ATR ";
  for (int i = 0; title[i]; ++i) put(44 + i, 1, static_cast<unsigned char>(title[i]), 0x4F);
  s.text_dirty = true;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 3 && argc != 4) ||
      (std::strcmp(argv[1], "graphics") != 0 && std::strcmp(argv[1], "text") != 0)) {
    std::fprintf(stderr, "usage: window_driver graphics|text LOG [MODE]\n");
    return 2;
  }
  log_file = std::fopen(argv[2], "w");
  if (!log_file) return 2;
  const bool graphics = std::strcmp(argv[1], "graphics") == 0;
  platform::set_backend(platform::make_interactive_backend());
  platform::install_signal_handlers();
  log_line("pid %d", static_cast<int>(getpid()));
  std::unique_ptr<platform::StatusView> strip;

  if (graphics) {
    if (kit::svga_start(0) < 0) platform::fail("Could not Boot Video Board.\n\n");
    if (argc == 4) {
      strip = std::make_unique<platform::StatusView>([](int, int) {
        platform::StatusText t;
        t.where = "driver";
        t.hint = "the driver's hint";
        return t;
      });
    }
    kit::set_mode(argc == 4 ? std::atoi(argv[3]) : 25);
    draw_picture();
  } else {
    platform::console_printf("hello from stdout\n");
    draw_text_screen();
  }
  kit::mouse_init();
  log_line("ready %d %d", platform::screen().graphics() ? platform::screen().width : 80,
           platform::screen().graphics() ? platform::screen().height : 25);

  int last_x = -1, last_y = -1, last_b = -1;
  for (;;) {
    int x = 0, y = 0, b = 0;
    kit::mouse_position(x, y, b);
    if (x != last_x || y != last_y || b != last_b) {
      log_line("pos %d %d %d", x, y, b);
      last_x = x;
      last_y = y;
      last_b = b;
    }
    int rx = 0, ry = 0;
    if (int n = kit::mouse_releases(-1, rx, ry)) log_line("release left %d at %d %d", n, rx, ry);
    if (int n = kit::mouse_releases(-2, rx, ry)) log_line("release right %d at %d %d", n, rx, ry);
    if (!platform::key_waiting()) continue;
    int key = platform::read_key();
    if (key == 0) {
      log_line("key 0 %d", platform::read_key());
      continue;
    }
    log_line("key %d", key);
    if (key == 'p') {
      graphics ? kit::mouse_move(100, 50) : kit::mouse_move(10, 5);
      log_line("placed");
    } else if (key == 'v') {
      kit::mouse_visible(1);
      kit::mouse_position(x, y, b);
      log_line("visible at %d %d pixel %d", x, y, kit::read_pixel(x, y));
    } else if (key == 's') {
      std::fprintf(log_file, "hint %s\n", platform::status_now().hint.c_str());
      std::fflush(log_file);
    } else if (key == 'x') {
      restore_text_mode();
      platform::exit_program(0);
    }
  }
}
