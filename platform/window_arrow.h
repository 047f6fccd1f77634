// The kit's visible pointer: an arrow drawn over the image at present time, never into
// the framebuffer, so pixel reads never see it. Its tip is the pointer's position.
#pragma once

#include <cstdint>

namespace platform {

// Draws the arrow with its tip at (x, y) into an ARGB image of width x height pixels,
// clipped to the image.
void draw_arrow(std::uint32_t* pixels, int width, int height, int x, int y);

}  // namespace platform
