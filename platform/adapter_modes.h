// The video modes the emulated adapter offers: the one table of them, with the kit's
// mode numbers and the video-type letters the program asks for them by.
#pragma once

#include <array>

namespace platform {

struct AdapterMode {
  int mode;
  int width, height;  // pixels
  int colours;        // 256, or 16 for the planar modes
  char letter;        // the video type (/A, /B, /X, /Y, ... and givvideo.typ) that asks for it
};

// In the program's order of preference: when the mode of a type is missing, the ones after
// it are tried in turn.
extern const std::array<AdapterMode, 7> ADAPTER_MODES;

// The mode's geometry, or nullptr for a number the adapter does not know.
const AdapterMode* adapter_mode(int mode);
// The 256-colour mode of this screen size, else the 16-colour one; nullptr for none.
const AdapterMode* adapter_mode_of_size(int width, int height);

}  // namespace platform
