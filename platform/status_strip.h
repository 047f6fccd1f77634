// The status strip under the window's picture: numbers about what the pointer is over and
// a hint of what the current state expects. Its text comes from the program: the active
// view registers a describer, so this layer never learns what a map or a profile is. The
// strip is the window's, never part of the framebuffer; headless runs write its text on
// request ('status FILE').
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct LegendEntry {
  std::uint8_t colour = 0;  // palette index shown as a swatch
  std::string label;
  bool operator==(const LegendEntry&) const = default;
};

struct StatusText {
  std::string where;                // what is under the pointer
  std::string hint;                 // what the state expects
  std::vector<LegendEntry> legend;  // colour swatches with their values
  std::vector<std::string> help;    // the keys and buttons that work now (F1)
  bool operator==(const StatusText&) const = default;
};

// The text for the mode pixel (x, y) under the host's pointer (clamped into the mode).
using StatusDescriber = std::function<StatusText(int x, int y)>;

// While it lives, its describer speaks for the strip; the one registered before it
// speaks again when it ends (views nest: the map, then a profile over it).
class StatusView {
 public:
  explicit StatusView(StatusDescriber describer);
  ~StatusView();
  StatusView(const StatusView&) = delete;
  StatusView& operator=(const StatusView&) = delete;
};

// A short message shown instead of the hint until the next message or change of view
// (a screenshot's path, a refused key).
void status_message(const std::string& text);

// How large the window shows the mode, in percent of its pixels (the window backend tells
// it; 0 without a window). Below 100 the hint starts by saying so: the window was shrunk
// to fit the desktop, and one mode pixel is less than one screen pixel.
void set_window_shown_percent(int percent);

// True once the program has registered any view: only then does the window show a strip.
bool status_strip_wanted();

// The strip's text for the pointer now (the host's position over the picture), with a
// pending message in place of the hint; empty in text mode, which has no strip.
StatusText status_now();

// Bumped on every registration, end of a view and message: the text may have changed
// even with the pointer still.
unsigned status_generation();

// The strip as text, one line each: where, hint, then the legend's labels.
std::string status_lines(const StatusText& text);

// The base of screenshot names ("isocheck-BASE-..."): the dataset the program shows.
void set_screenshot_base(const std::string& base);
const std::string& screenshot_base();

}  // namespace platform
