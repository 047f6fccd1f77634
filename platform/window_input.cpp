#include "platform/window_input.h"

#include <SDL.h>

#include "platform/mouse_driver.h"
#include "platform/window_keys.h"
#include "platform/window_sdl.h"

namespace platform {

namespace {

// AltGr is Alt+Ctrl or Mode on some layouts and types characters, not Alt keys.
bool alt_held(Uint16 mod) {
  return (mod & KMOD_ALT) && !(mod & KMOD_MODE) && !(mod & KMOD_CTRL);
}
bool ctrl_held(Uint16 mod) {
  return (mod & KMOD_CTRL) && !(mod & KMOD_ALT);
}

int driver_button(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return LEFT_BUTTON;
    case SDL_BUTTON_RIGHT:
      return RIGHT_BUTTON;
    case SDL_BUTTON_MIDDLE:
      return MIDDLE_BUTTON;
    default:
      return -1;
  }
}

void move_to(const SdlWindow& window, int wx, int wy, std::vector<WindowEvent>& out) {
  int mx = 0, my = 0;
  window.to_mode(wx, wy, mx, my);
  out.push_back({WindowEvent::MOTION, mx, my});
}

// Ctrl or Alt (but not AltGr's Mode) on a key: SDL's text for it is not typed text.
bool text_dropped(Uint16 mod) {
  return (mod & (KMOD_CTRL | KMOD_ALT)) && !(mod & KMOD_MODE);
}

void text_input(const char* utf8, std::vector<WindowEvent>& out) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p) {
    if (*p >= 32 && *p <= 126) out.push_back({WindowEvent::KEY_CHAR, *p});
  }
}

}  // namespace

void window_translate_event(const SdlWindow& window, const SDL_Event& e, WindowInputState& st,
                            std::vector<WindowEvent>& out) {
  switch (e.type) {
    case SDL_QUIT:
      out.push_back({WindowEvent::QUIT});
      return;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != window.id()) return;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.push_back({WindowEvent::QUIT});
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        out.push_back({WindowEvent::REDRAW});
      }
      return;
    case SDL_MOUSEMOTION:
      if (st.skip_motion && e.motion.x == st.skip_x && e.motion.y == st.skip_y) {
        st.skip_motion = false;
        return;
      }
      st.skip_motion = false;
      move_to(window, e.motion.x, e.motion.y, out);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = driver_button(e.button.button);
      if (b < 0) return;
      move_to(window, e.button.x, e.button.y, out);
      out.push_back({WindowEvent::BUTTON, b, e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0});
      return;
    }
    case SDL_KEYDOWN: {
      const SDL_Scancode code = e.key.keysym.scancode;
      st.swallow_text = false;  // a key without a character closed the overlay
      if (st.help_open || code == SDL_SCANCODE_F1) {
        st.help_open = !st.help_open;
        st.swallow_text = !st.help_open;
        out.push_back({WindowEvent::HELP, st.help_open ? 1 : 0});
        return;
      }
      if (code == SDL_SCANCODE_F12) {
        out.push_back({WindowEvent::SCREENSHOT});
        return;
      }
      Uint16 mod = e.key.keysym.mod;
      // The text event that follows belongs to this key: judge it by this key's
      // modifiers, not by the keyboard's state when it is taken in, which under load
      // can already be that of a later key in the same pump.
      st.drop_text = text_dropped(mod);
      PcKey k = pc_key_for_scancode(e.key.keysym.scancode, alt_held(mod), ctrl_held(mod));
      if (k.kind == PcKey::CHAR) out.push_back({WindowEvent::KEY_CHAR, k.code});
      if (k.kind == PcKey::EXTENDED) out.push_back({WindowEvent::KEY_EXTENDED, k.code});
      return;
    }
    case SDL_TEXTINPUT:
      if (st.help_open || st.swallow_text) {
        st.swallow_text = false;
        return;
      }
      if (st.drop_text) return;
      text_input(e.text.text, out);
      return;
    case SDL_MOUSEWHEEL: {
      const int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (steps != 0) out.push_back({WindowEvent::WHEEL, steps});
      return;
    }
    default:
      return;
  }
}

}  // namespace platform
