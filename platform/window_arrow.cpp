/*
 * Stamps a small character bitmap onto the caller's pixels, cell by cell, skipping blank cells and
 * those outside the image.
 */
#include "platform/window_arrow.h"

#include <array>

namespace platform {

namespace {

// 'X' outline, 'o' fill, blank transparent.
constexpr std::array<const char*, 17> ARROW{{
    "X          ",
    "XX         ",
    "XoX        ",
    "XooX       ",
    "XoooX      ",
    "XooooX     ",
    "XoooooX    ",
    "XooooooX   ",
    "XoooooooX  ",
    "XooooooooX ",
    "XoooooXXXXX",
    "XooXooX    ",
    "XoX XooX   ",
    "XX  XooX   ",
    "X    XooX  ",
    "     XooX  ",
    "      XX   ",
}};

constexpr std::uint32_t OUTLINE = 0xFF000000;
constexpr std::uint32_t FILL = 0xFFFFFFFF;

}  // namespace

void draw_arrow(std::uint32_t* pixels, int width, int height, int x, int y) {
  for (int r = 0; r < static_cast<int>(ARROW.size()); ++r) {
    int py = y + r;
    // Negative y is allowed: at y = -3 the first three rows are skipped and the rest still drawn.
    if (py < 0 || py >= height) continue;
    for (int c = 0; ARROW[r][c] != '\0'; ++c) {
      int px = x + c;
      // Without the column check the arrow would wrap: at width 640 and x = 638, column 2 lands on
      // the next row's first pixel.
      if (px < 0 || px >= width || ARROW[r][c] == ' ') continue;
      pixels[py * width + px] = ARROW[r][c] == 'X' ? OUTLINE : FILL;
    }
  }
}

}  // namespace platform
