#include "graphics/palette.h"

#include <algorithm>

#include "graphics/kit.h"
#include "graphics/video.h"

namespace {

constexpr std::uint8_t FIXED[16][3] = {
    {0, 0, 0},     {46, 46, 46},  {128, 128, 128}, {191, 191, 191}, {255, 255, 255}, {255, 0, 0},
    {255, 128, 0}, {191, 191, 0}, {0, 255, 0},     {0, 191, 191},   {40, 40, 255},   {128, 0, 255},
    {95, 81, 67},  {96, 28, 14},  {0, 20, 60},     {105, 90, 75},
};

// 8-bit component to the DAC's 6 bits, lifted off black and kept below full brightness
// when the palette levels ask for it. Values the levels push outside 0..63 are clamped.
std::uint8_t to_dac(std::uint8_t v) {
  if (palette_floor > 0 && palette_floor < 128) {
    const float scale = static_cast<float>(255 - palette_floor - palette_headroom) / 255.0f;
    const float dac = (static_cast<float>(v) * scale + static_cast<float>(palette_floor)) * 0.25f;
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(dac), 0, 63));
  }
  return static_cast<std::uint8_t>(v / 4);
}

}  // namespace

Palette system_palette() {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      p[i][c] = i < 16 ? FIXED[i][c] : static_cast<std::uint8_t>(i);
    }
  }
  return p;
}

void load_system_palette() {
  load_palette(system_palette());
}

void load_palette(const Palette& rgb) {
  std::uint8_t dac[256 * 3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) dac[3 * i + c] = to_dac(rgb[i][c]);
  }
  kit::load_dac(0, 256, dac);
}
