#include <gtest/gtest.h>

#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"

namespace {

std::array<std::uint8_t, 3> dac_of(int index) {
  return platform::screen().dac[index];
}

TEST(Palette, SystemPaletteInTheDac) {
  struct Case {
    int floor, headroom;
    int index;
    std::array<std::uint8_t, 3> dac;
  } cases[] = {
      {0, 0, 4, {63, 63, 63}},    // white
      {0, 0, 1, {11, 11, 11}},    // menu background 46 / 4
      {0, 0, 7, {47, 47, 0}},     // contour lines
      {0, 0, 255, {63, 63, 63}},  // end of the grey ramp
      {0, 0, 16, {4, 4, 4}},
      {20, 0, 0, {5, 5, 5}},      // 0 is lifted to floor / 4
      {20, 0, 4, {63, 63, 63}},   // 255 stays at 63
      {20, 40, 4, {53, 53, 53}},  // headroom keeps it below full brightness
      {128, 0, 1, {11, 11, 11}},  // floor 128: plain division
      {-5, 0, 1, {11, 11, 11}},
      {100, 200, 4, {13, 13, 13}},   // floor + headroom past 255: (-45 + 100) / 4
      {100, -300, 4, {63, 63, 63}},  // pushed above 63: clamped
  };
  for (const auto& c : cases) {
    platform::use_headless("");
    palette_floor = static_cast<std::int16_t>(c.floor);
    palette_headroom = static_cast<std::int16_t>(c.headroom);
    load_system_palette();
    EXPECT_EQ(dac_of(c.index), c.dac) << c.floor << "/" << c.headroom << " index " << c.index;
  }
  palette_floor = palette_headroom = 0;
}

TEST(Palette, GreyRampAndFixedColours) {
  const Palette p = system_palette();
  EXPECT_EQ(p[15], (std::array<std::uint8_t, 3>{105, 90, 75}));
  EXPECT_EQ(p[13], (std::array<std::uint8_t, 3>{96, 28, 14}));
  for (int i = 16; i < 256; ++i) {
    EXPECT_EQ(p[i],
              (std::array<std::uint8_t, 3>{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)}));
  }
}

}  // namespace
