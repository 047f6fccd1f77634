// The grid gridder fills: latitude lines from the upper-left node towards smaller
// latitudes, longitude lines towards larger longitudes. Node (i, j) lies on latitude
// line i and longitude line j.
#pragma once

#include <cstddef>

struct GridGeometry {
  double ul_lat = 0, ul_lon = 0;    // upper-left node, degrees
  double del_lat = 0, del_lon = 0;  // spacing, degrees, both positive
  int num_lat = 0, num_lon = 0;     // lines of each kind

  // The lines as the crossings are found on them: the float the profile views compare.
  float lat_line(int i) const { return static_cast<float>(ul_lat - i * del_lat); }
  float lon_line(int j) const { return static_cast<float>(ul_lon + j * del_lon); }
  std::size_t nodes() const { return static_cast<std::size_t>(num_lat) * num_lon; }
};
