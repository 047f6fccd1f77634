// Shared by the gridrun tests: a known frame on a plain 640 x 480 screen, the headless
// machine, and stdout captured into a string.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dataset/map_frame.h"
#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "tests/support/headless_screen.h"

// Latitude 0..5 and longitude 0..10 on the pixels x 100..300, y 200..400.
inline MapFrame known_frame() {
  MapFrame f;
  f.maxlat = 5;
  f.minlat = 0;
  f.minlon = 0;
  f.maxlon = 10;
  f.a0 = 10;
  f.a1 = -0.025f;
  f.b0 = -5;
  f.b1 = 0.05f;
  f.A0 = 400;
  f.A1 = -40;
  f.B0 = 100;
  f.B1 = 20;
  return f;
}

constexpr int MAP_BACKGROUND = 15;

// The machine driven by the script, in mode 640 x 480 with the mouse started and the
// screen painted in the map background.
inline void start_graphics(const std::string& script) {
  start_headless_screen(25, script);
  previous_video_mode = 3;
  kit::mouse_init();
  has_mouse = 4;
  kit::set_colour(MAP_BACKGROUND);
  for (int y = 0; y < screen_height; ++y) {
    kit::move_to(0, y);
    kit::draw_to(screen_width - 1, y);
  }
}

// Sends stdout to a file until text() takes what was written (and gives stdout back, so
// that the test's own reports are seen).
class StdoutCapture {
 public:
  StdoutCapture() : path_(make_path()) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~StdoutCapture() {
    restore();
    std::remove(path_.c_str());
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  static std::string make_path() {
    char name[] = "/tmp/gridrun_stdout_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    return name;
  }
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};
