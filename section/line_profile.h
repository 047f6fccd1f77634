// One line's crossings put in the order Check Lat and Check Lon show and fit them: those
// with a position sorted along the line, then the duplicate rule of duplicates.h. The
// batch programs take every line of a crossing bundle through here.
#pragma once

#include <cstdint>
#include <vector>

#include "section/crossing_bundle.h"

struct LineProfile {
  std::vector<float> pos, z;          // the shown crossings: degrees along the line, Z
  std::vector<std::int32_t> segment;  // of each shown crossing, the lowest segment index there
  std::vector<float> fit_pos, fit_z;  // the fit's nodes, strictly increasing in position
};

LineProfile order_line(std::vector<Crossing> crossings);
// The same into p, whose room is kept from line to line; crossings is sorted in place.
void order_line(std::vector<Crossing>& crossings, LineProfile& p);
