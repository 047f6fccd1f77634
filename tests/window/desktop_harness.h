// What the window and terminal tests need around the program under test: the tools
// (installed when missing and possible), a private Xvfb display, a program started in the
// background with its log followed, and screenshots read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How long a test waits for what it needs (a log line, a window, a pixel) before it
// fails: generous, since the machine may be loaded; a wait ends as soon as it is met.
constexpr std::chrono::milliseconds DEADLINE = std::chrono::seconds(30);

// The environment setting that keeps the sanitizer build's leak check to our own code
// (SDL's D-Bus use leaks inside libdbus), for every program that opens the window.
const std::string LEAK_SUPPRESSIONS =
    "LSAN_OPTIONS=print_suppressions=0:suppressions=" ISOCHECK_SOURCE_DIR "/tests/window/lsan.supp";

// Asks `ready` again and again (every 10 ms) until it holds; fails, naming `what`, when
// the deadline passes first.
testing::AssertionResult wait_until(const std::function<bool()>& ready, const std::string& what,
                                    std::chrono::milliseconds limit = DEADLINE);

// True when every program is on PATH; otherwise tries apt-get (as root) once and asks again.
bool ensure_tools(const std::vector<std::string>& programs,
                  const std::vector<std::string>& packages, std::string& why_not);

class Xvfb {
 public:
  Xvfb(int width, int height);  // a free display number, chosen by the server
  ~Xvfb();
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  void stop();  // ends the server now, as when the display goes away

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A program in the background, stdin from /dev/null, stdout and stderr to files.
class Background {
 public:
  // env: NAME=VALUE to set, NAME to unset; cwd: where it runs ("" = here).
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& out_path, const std::string& err_path, const std::string& cwd = "");
  ~Background();  // kills it if it still runs
  pid_t pid() const { return pid_; }
  // Exit status (128 + signal when killed), or -1 when it did not end within the time.
  int wait(std::chrono::milliseconds limit = DEADLINE);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

std::string read_file(const std::string& path);

// Waits until the file holds a line equal to `line` (after the first `from` lines);
// returns its index, or -1 (and a test failure naming the line) after the time limit.
int wait_for_line(const std::string& path, const std::string& line, int from = 0,
                  std::chrono::milliseconds limit = DEADLINE);
std::vector<std::string> lines_of(const std::string& path);

// Runs a command to its end and returns its stdout (stderr dropped), with DISPLAY set.
std::string run_x(const std::string& display, const std::vector<std::string>& argv,
                  int* status = nullptr);

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb&) const = default;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const;
};

// The window's contents (ImageMagick's import), empty when it cannot be taken.
Screenshot screenshot(const std::string& display, const std::string& window,
                      const std::string& dir);
