/*
 * Looks up a graphics mode's pixel size in a fixed table.
 */
#include "platform/window_modes.h"

#include <array>

namespace platform {

namespace {

struct ModeSize {
  int mode, width, height;
};

constexpr std::array<ModeSize, 7> MODES{{
    {16, 640, 350},
    {18, 640, 480},
    {19, 320, 200},
    {24, 640, 400},
    {25, 640, 480},
    {26, 800, 600},
    {27, 1024, 768},
}};

}  // namespace

// The sizes are written only on a match, so after false they still hold the caller's old values.
bool adapter_mode_size(int mode, int& width, int& height) {
  for (const ModeSize& m : MODES) {
    if (m.mode == mode) {
      width = m.width;
      height = m.height;
      return true;
    }
  }
  return false;
}

}  // namespace platform
