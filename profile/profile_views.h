// Check Lat and Check Lon: pick a latitude or longitude with a moving line, collect the
// contours' crossings with it, put them in order along the line, show them in the
// profile editor and draw the map again.
#pragma once

#include <cstdint>
#include <string>

#include "dataset/map_frame.h"

// One command on the view frame (a copy) of the dataset base. Returns -1 when no profile
// was shown (fewer than three distinct crossings, or Esc during the scan: the map stays
// as it was), otherwise draw_map's result.
int lat_profile(MapFrame frame, const std::string& base);
int lon_profile(MapFrame frame, const std::string& base);

// Sort comparison of two crossing indices by profile_pos: 1, -1 or 0.
int compare_pos(int i, int j);

// values[k] = values[order[k]] for k = 0..n-1, through order_scratch.
void apply_order(float* values, const std::int16_t* order, int n);
