// The graphics modes the emulated adapter can show, by kit mode number.
#pragma once

namespace platform {

// Pixels of a graphics mode; false for text mode and unknown numbers.
bool adapter_mode_size(int mode, int& width, int& height);

}  // namespace platform
