/*
 * Builds the one shared ScreenState on the first call of screen() and blanks its text half.
 */
#include "platform/screen_state.h"

namespace platform {

ScreenState::ScreenState() = default;

ScreenState& screen() {
  static ScreenState state;
  return state;
}

void clear_text_screen() {
  ScreenState& s = screen();
  for (auto& row : s.text) row.fill(TextCell{});
  s.cursor_row = 0;
  s.cursor_col = 0;
  s.text_dirty = true;
}

}  // namespace platform
