// The status strip and the help overlay as 32-bit pixels (0xAARRGGBB), in the strip's own
// font: host-side drawing beside the framebuffer, never in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/status_strip.h"

namespace platform {

constexpr int STRIP_ROWS = 30;  // mode pixels under the picture: three lines of text

// Draws the strip into width x STRIP_ROWS pixels: the 'where' line, the hint, and the
// legend's swatches (palette colours through lut) each followed by its label.
void draw_strip(const StatusText& text, const std::uint32_t lut[256], std::uint32_t* pixels,
                int width);

// Draws a framed box listing the lines over the middle of a width x height picture.
void draw_help(const std::vector<std::string>& lines, std::uint32_t* pixels, int width, int height);

}  // namespace platform
