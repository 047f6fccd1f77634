// One screen row or column of pixels, used in turn by the zoom box, Valid Area, the
// profile line pick and the grid-spacing lattice; never by two at once.
#pragma once

#include <array>
#include <cstdint>

extern std::array<std::uint8_t, 4096> scan_buffer;
