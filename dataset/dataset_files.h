// The three files of a contour dataset (little-endian): header ".hdr" (count, then per
// segment an offset into the point file and a lon/lat box), attribute ".atr" (one int32
// Z per segment) and point file ".bin" (count, then per segment n, a 16-byte box and n
// lat/lon float pairs).
#pragma once

#include <cstdint>
#include <string>

#include "dataset/map_frame.h"

struct SegmentHeader {
  std::int32_t offset;  // byte offset of the segment's record in the point file
  float lon_lo, lon_hi, lat_lo, lat_hi;  // degrees
};

struct SegmentRecord {
  std::int16_t count;  // points
  float box[4];        // not interpreted
};

extern std::int32_t DelZ;  // contour interval from the last read_atr

// Extents of the header file into the frame, then project_frame. Returns 1.
int read_hdr(const std::string& base, MapFrame& frame);
// Z extremes into the frame; returns the contour interval.
std::int32_t read_atr(const std::string& base, MapFrame& frame);
