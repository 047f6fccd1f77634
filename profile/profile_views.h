// Check Lat and Check Lon: pick a latitude or longitude with a moving line, collect the
// contours' crossings with it, put them in order along the line, show them in the
// profile editor and draw the map again.
#pragma once

#include <cstdint>
#include <string>

#include "dataset/map_frame.h"
#include "profile/profile_arrays.h"

// One command on the view frame (a copy) of the dataset base, in the arrays of profile.
// Returns -1 when no profile was shown (fewer than three distinct crossings, or Esc during
// the scan: the map stays as it was), otherwise draw_map's result.
int lat_profile(ProfileArrays& profile, MapFrame frame, const std::string& base);
int lon_profile(ProfileArrays& profile, MapFrame frame, const std::string& base);

// Sort comparison of two crossing indices by the profile's pos: 1, -1 or 0.
int compare_pos(const ProfileArrays& profile, int i, int j);

// values[k] = values[order[k]] for k = 0..n-1, through the profile's order_scratch.
void apply_order(ProfileArrays& profile, float* values, const std::int16_t* order, int n);
