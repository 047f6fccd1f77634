// SDL events to the emulated PC's events (window module): motion and buttons as mode
// pixels (window points mapped back through the letter-box), keys through the scancode
// table, characters from text input (dropped while Ctrl or Alt is held, since SDL also
// sends "f" for Alt+F). F1 and F12 are the window's own keys and never reach the program.
#pragma once

#include <vector>

#include "platform/window_device.h"

union SDL_Event;

namespace platform {

class SdlWindow;

struct WindowInputState {
  bool skip_motion = false;  // the next motion at (skip_x, skip_y) is our own warp's echo
  int skip_x = 0, skip_y = 0;
  // F1 opens the help overlay and any key closes it again (that key and its character go
  // nowhere else).
  bool help_open = false;
  bool swallow_text = false;
  bool drop_text = false;  // the last key-down held Ctrl or Alt: its text is no character
};

// Appends what one SDL event means, if anything.
void window_translate_event(const SdlWindow& window, const SDL_Event& e, WindowInputState& st,
                            std::vector<WindowEvent>& out);

}  // namespace platform
