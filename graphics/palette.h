// The one system palette: 16 fixed colours and a grey ramp, loaded into the DAC.
#pragma once

#include <array>
#include <cstdint>

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;  // 8-bit R, G, B

Palette system_palette();
void load_system_palette();
void load_palette(const Palette& rgb);
