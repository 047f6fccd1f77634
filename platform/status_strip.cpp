/*
 * Keeps the strip's shared state and puts its text together on request. Views form a stack, and
 * the describer on top is asked about the pointer's place; a pending message then replaces its
 * hint, and a shrunken window puts a note before whatever hint results. A change of view, message
 * or shown size bumps the generation, which callers can compare to see that the text may be stale.
 */
#include "platform/status_strip.h"

#include <algorithm>

#include "platform/mouse_driver.h"
#include "platform/screen_state.h"

namespace platform {

namespace {

struct StripState {
  std::vector<StatusDescriber> views;  // the innermost last
  std::string message;
  unsigned generation = 0;
  // Set by the first view and not cleared when views end, so the strip stays wanted.
  bool wanted = false;
  int shown_percent = 0;
  std::string base;
};

// Never destroyed: a view held in a static ends at exit, after any static made later.
StripState& state() {
  static StripState& s = *new StripState;
  return s;
}

}  // namespace

StatusView::StatusView(StatusDescriber describer) {
  StripState& s = state();
  s.views.push_back(std::move(describer));
  s.message.clear();
  s.wanted = true;
  ++s.generation;
}

StatusView::~StatusView() {
  StripState& s = state();
  // Pops the last describer whichever view is ending, so views have to end in the reverse order of
  // their creation.
  if (!s.views.empty()) s.views.pop_back();
  s.message.clear();
  ++s.generation;
}

void status_message(const std::string& text) {
  StripState& s = state();
  s.message = text;
  ++s.generation;
}

void set_window_shown_percent(int percent) {
  StripState& s = state();
  // An unchanged percentage leaves the generation alone, so repeated reports don't make the text
  // look changed.
  if (s.shown_percent == percent) return;
  s.shown_percent = percent;
  ++s.generation;
}

bool status_strip_wanted() {
  return state().wanted;
}

StatusText status_now() {
  const StripState& s = state();
  StatusText text;
  const ScreenState& now = screen();
  if (!now.graphics()) return text;  // the text screens have no strip
  // An empty std::function would throw if called.
  if (!s.views.empty() && s.views.back()) {
    const PointerState& p = pointer_state();
    text = s.views.back()(std::clamp(p.host_x, 0, now.width - 1),
                          std::clamp(p.host_y, 0, now.height - 1));
  }
  if (!s.message.empty()) text.hint = s.message;
  if (s.shown_percent > 0 && s.shown_percent < 100) {
    text.hint = "window at " + std::to_string(s.shown_percent) + "% to fit the desktop" +
                (text.hint.empty() ? "" : "   " + text.hint);
  }
  return text;
}

unsigned status_generation() {
  return state().generation;
}

std::string status_lines(const StatusText& text) {
  std::string out = text.where + "\n" + text.hint + "\n";
  for (std::size_t i = 0; i < text.legend.size(); ++i) {
    out += (i ? " " : "") + text.legend[i].label;
  }
  return out + "\n";
}

void set_screenshot_base(const std::string& base) {
  state().base = base;
}

const std::string& screenshot_base() {
  return state().base;
}

}  // namespace platform
