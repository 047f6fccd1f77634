#include "platform/adapter_modes.h"

#include <array>

namespace platform {

namespace {

constexpr std::array<AdapterMode, 7> MODES{{
    {27, 1024, 768, 256},
    {26, 800, 600, 256},
    {25, 640, 480, 256},
    {24, 640, 400, 256},
    {18, 640, 480, 16},
    {16, 640, 350, 16},
    {19, 320, 200, 256},
}};

}  // namespace

const AdapterMode* adapter_mode(int mode) {
  for (const AdapterMode& m : MODES) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

}  // namespace platform
