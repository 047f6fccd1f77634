// Mark Segs: every segment redrawn in red (colour 5), its first and last point marked
// in white (colour 4), so that every segment shows where it begins and ends.
#pragma once

#include <string>

#include "dataset/map_frame.h"

int mark_segments(MapFrame frame, const std::string& base);
