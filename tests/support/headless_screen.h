// A headless machine showing a graphics mode, as the drawing tests need it: the script,
// the kit's mode and screen_width/screen_height to match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void start_headless_screen(int mode = 25, const std::string& script = "idle 100000\n");

// The framebuffer of the mode in force, row after row.
std::vector<std::uint8_t> screen_pixels();
