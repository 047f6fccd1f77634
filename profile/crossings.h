// The crossings of the contour segments with one line of constant latitude or longitude.
// The header file's boxes choose the segments; only their records are read from the
// point file. Crossings come in file order: segment by segment, point by point.
#pragma once

#include <cstdint>
#include <string>

constexpr std::int16_t SCAN_CANCELLED = -2;  // Escape was pressed during the scan

// Crossings with the latitude x (degrees): pos receives their longitudes, z the segments'
// Z. Returns the count, or SCAN_CANCELLED. Ends the program when a dataset file cannot be
// opened, the count reaches cap ("Too many hits") or a header offset lies outside the
// point file (the damaged-file message). A file shorter than its counts ends the scan at
// its first short read, with the crossings found so far.
std::int16_t find_lat_crossings(const std::string& base, float x, float* pos, float* z,
                                std::int16_t cap);

// The same for the longitude x: pos receives latitudes.
std::int16_t find_lon_crossings(const std::string& base, float x, float* pos, float* z,
                                std::int16_t cap);
