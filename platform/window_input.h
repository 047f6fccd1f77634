// SDL events to the emulated PC: motion and buttons to the mouse driver (window points
// mapped back to mode pixels), keys through the scancode table, characters from text
// input (dropped while Ctrl or Alt is held, since SDL also sends "f" for Alt+F).
#pragma once

#include "platform/window_sdl.h"

union SDL_Event;

namespace platform {

struct WindowInputState {
  bool skip_motion = false;  // the next motion at (skip_x, skip_y) is our own warp's echo
  int skip_x = 0, skip_y = 0;
  bool redraw = false;  // the window was exposed or resized
  bool quit = false;    // the user closed the window
  // The window's own keys, never passed to the program: F1 opens the help overlay and
  // any key closes it again (that key and its character go nowhere else); F12 asks for
  // a screenshot.
  bool help_open = false;
  bool swallow_text = false;
  bool screenshot = false;
  bool drop_text = false;  // the last key-down held Ctrl or Alt: its text is no character
};

// Applies one event; true when it was input for the program (a key, motion, a button).
bool window_handle_event(const SdlWindow& window, const SDL_Event& e, WindowInputState& st);

}  // namespace platform
