// The contour map: background 15, every segment of the point file in colour 7.
#pragma once

#include <string>

#include "dataset/map_frame.h"

int draw_map(MapFrame frame, const std::string& base);
