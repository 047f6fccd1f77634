/*
 * Defines the zero-filled storage for the shared line of pixels.
 */
#include "graphics/scan_buffer.h"

std::array<std::uint8_t, 4096> scan_buffer{};
