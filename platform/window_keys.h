// The window's keyboard: one table from SDL scancode (the physical key, so Alt+letter
// gives the same code on every layout) to the PC key it stands for. Characters do not
// come from here but from SDL's text input.
#pragma once

namespace platform {

struct PcKey {
  enum Kind { NONE, CHAR, EXTENDED };
  Kind kind = NONE;
  int code = 0;  // the character (CHAR) or the scan code sent after 0 (EXTENDED)
};

// The PC key for a key press; NONE when the key gives nothing by itself (a printable
// key without Ctrl or Alt: its character arrives as text input).
PcKey pc_key_for_scancode(int sdl_scancode, bool alt, bool ctrl);

// PC scan code of the physical key (set 1), 0 for a key the table does not hold.
int pc_scan_of_scancode(int sdl_scancode);

}  // namespace platform
