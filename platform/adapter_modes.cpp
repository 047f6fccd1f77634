#include "platform/adapter_modes.h"

namespace platform {

const std::array<AdapterMode, 7> ADAPTER_MODES{{
    {27, 1024, 768, 256, 'B'},  // Extended VGA (1024x768x256)
    {26, 800, 600, 256, 'A'},   // Extended VGA (800x600x256)
    {25, 640, 480, 256, 'X'},   // Extended VGA -- Standard (640x480x256)
    {24, 640, 400, 256, 'Y'},   // Extended VGA low memory (640x400x256)
    {18, 640, 480, 16, 'V'},    // Standard VGA high spatial resolution (640x480x16)
    {16, 640, 350, 16, 'E'},    // Standard EGA (640x350x16)
    {19, 320, 200, 256, 'S'},   // Standard VGA high color resolution (320x200x256)
}};

const AdapterMode* adapter_mode(int mode) {
  for (const AdapterMode& m : ADAPTER_MODES) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

const AdapterMode* adapter_mode_of_size(int width, int height) {
  const AdapterMode* found = nullptr;
  for (const AdapterMode& m : ADAPTER_MODES) {
    if (m.width == width && m.height == height && (!found || m.colours == 256)) found = &m;
  }
  return found;
}

}  // namespace platform
