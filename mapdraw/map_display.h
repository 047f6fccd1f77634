// The contour map: background 15, every segment of the point file in colour 7.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/map_frame.h"

int draw_map(MapFrame frame, const std::string& base);

// The header's record offsets of base, read with its extents at the start, for the next
// drawing of base's map, which then does not read the header again. The point file is
// checked against them as against offsets read then: a header changed in between costs
// the in-order drawing, not a wrong map.
void keep_record_offsets(const std::string& base, std::vector<std::int32_t> offsets);
