/*
 * Tests the low-level drawing kit directly: modes, the current colour, points, lines, and blocks
 * of pixels copied to and from the screen. Each test starts the headless platform and then sets a
 * mode, which fixes the screen size and clears it. Colour and pen position are kept by the kit
 * between calls, so they are set before drawing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/kit.h"
#include "platform/headless.h"
#include "platform/screen_state.h"

namespace {

TEST(Kit, BlocksRoundTripAndInvert) {
  platform::use_headless("");
  kit::set_mode(19);
  kit::set_colour(5);
  kit::move_to(10, 20);
  kit::draw_to(14, 20);
  std::vector<std::uint8_t> row(5);
  // Block limits are inclusive and given as both x values, then both y values: 10 to 14 is five
  // pixels. The line drawn above includes its end point too.
  kit::get_block(row.data(), 10, 14, 20, 20);
  EXPECT_EQ(row, std::vector<std::uint8_t>(5, 5));
  for (auto& b : row) b = static_cast<std::uint8_t>(~b);
  kit::put_block(row.data(), 10, 14, 20, 20);
  // Inverting 5 in eight bits gives 250.
  EXPECT_EQ(kit::read_pixel(12, 20), 250);
  EXPECT_EQ(kit::read_pixel(15, 20), 0);

  std::vector<std::uint8_t> column(3);
  kit::get_block(column.data(), 12, 12, 19, 21);
  EXPECT_EQ(column, (std::vector<std::uint8_t>{0, 250, 0}));
}

TEST(Kit, SixteenColourModesKeepTheLowFourBits) {
  platform::use_headless("");
  kit::set_mode(18);
  kit::set_colour(0xF7);
  kit::point(1, 1);
  // 0xF7 keeps its low four bits, 7. The block below is masked the same way, so 0xFC is stored as
  // 12.
  EXPECT_EQ(kit::read_pixel(1, 1), 7);
  const std::uint8_t b = 0xFC;
  kit::put_block(&b, 2, 2, 1, 1);
  EXPECT_EQ(kit::read_pixel(2, 1), 12);
}

TEST(Kit, BlockPartlyOffTheScreenPutsItsPartOnIt) {
  platform::use_headless("");
  kit::set_mode(19);  // 320x200
  // A 6x4 block whose pixel (i, j) is 10 * j + i, put over each corner in turn.
  std::vector<std::uint8_t> block(24);
  for (int j = 0; j < 4; ++j) {
    // Adding 1 keeps the first pixel from being 0, which could not be told from the empty screen
    // when lit pixels are counted.
    for (int i = 0; i < 6; ++i) block[j * 6 + i] = static_cast<std::uint8_t>(10 * j + i + 1);
  }
  const struct { int x, y; } corners[] = {{-3, -2}, {317, -2}, {-3, 198}, {317, 198}};
  for (const auto& c : corners) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    kit::set_mode(19);
    kit::put_block(block.data(), c.x, c.x + 5, c.y, c.y + 3);
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 6; ++i) {
        const int x = c.x + i, y = c.y + j;
        if (x < 0 || y < 0 || x >= 320 || y >= 200) continue;
        // The visible part must keep its place within the block. For the corner at (-3, -2),
        // screen pixel (0, 0) shows i = 3, j = 2, which is 24.
        EXPECT_EQ(kit::read_pixel(x, y), 10 * j + i + 1) << x << "," << y;
      }
    }
    int lit = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) lit += kit::read_pixel(x, y) != 0;
    }
    // The count catches pixels that wrapped to the other side of the screen, which the loop above
    // would not notice.
    EXPECT_EQ(lit, 6) << "3 columns of 2 rows on the screen";
  }
}

TEST(Kit, ModeSetClearsAndTextModeHasNoPixels) {
  platform::use_headless("");
  kit::set_mode(25);
  kit::set_colour(3);
  kit::point(639, 479);
  EXPECT_EQ(kit::read_pixel(639, 479), 3);
  EXPECT_EQ(kit::read_pixel(640, 0), 0);
  // Setting the mode that is already active must clear the screen as well.
  kit::set_mode(25);
  EXPECT_EQ(kit::read_pixel(639, 479), 0);
  kit::set_mode(-1);
  EXPECT_EQ(kit::get_mode(), 25) << "-1 adopts the mode in force";
  kit::set_mode(3);
  EXPECT_EQ(kit::get_mode(), 3);
  EXPECT_EQ(platform::screen().width, 0);
}

}  // namespace
