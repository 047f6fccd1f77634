// The video modes the emulated adapter offers, by the kit's mode numbers.
#pragma once

namespace platform {

struct AdapterMode {
  int mode;
  int width, height;  // pixels
  int colours;        // 256, or 16 for the planar modes
};

// The mode's geometry, or nullptr for a number the adapter does not know.
const AdapterMode* adapter_mode(int mode);

}  // namespace platform
