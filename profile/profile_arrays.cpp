/*
 * Defines eight separate global arrays of MAX_HITS elements each, zeroed at program start by their
 * static storage.
 */
#include "profile/profile_arrays.h"

std::array<float, MAX_HITS> profile_pos;
std::array<float, MAX_HITS> profile_z;
std::array<std::int16_t, MAX_HITS> profile_order;
std::array<float, MAX_HITS> order_scratch;
std::array<float, MAX_HITS> fit_pos;
std::array<float, MAX_HITS> fit_z;
std::array<float, MAX_HITS> profile_y2;
std::array<float, MAX_HITS> spline_work;
