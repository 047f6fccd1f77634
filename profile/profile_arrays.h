// The profile arrays: the crossings of the last profile, their sort order, and the
// spline's second derivatives and work vector. Static, so a profile allocates nothing.
#pragma once

#include <array>
#include <cstdint>

constexpr std::int16_t MAX_HITS = 5000;  // capacity of every profile array

extern std::array<float, MAX_HITS> profile_pos;           // degrees along the line
extern std::array<float, MAX_HITS> profile_z;             // Z of each crossing
extern std::array<std::int16_t, MAX_HITS> profile_order;  // sort order, indices
extern std::array<float, MAX_HITS> order_scratch;         // reordering space
extern std::array<float, MAX_HITS> fit_pos;               // nodes of the fit: degrees,
extern std::array<float, MAX_HITS> fit_z;                 // strictly increasing, and their Z
extern std::array<float, MAX_HITS> profile_y2;            // second derivatives at the nodes
extern std::array<float, MAX_HITS> spline_work;           // work vector of spline()
