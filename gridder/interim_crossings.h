// INTERIM: one pass over the point file for the crossings of every grid line (until the
// shared many-line pass lands in profile/).
#pragma once

#include <string>
#include <vector>

#include "gridder/grid_geometry.h"

struct LineCrossings {
  std::vector<float> pos;  // degrees along the line, in file order
  std::vector<float> z;
};

struct GridCrossings {
  std::vector<LineCrossings> lat;  // per latitude line: positions are longitudes
  std::vector<LineCrossings> lon;  // per longitude line: positions are latitudes
};

GridCrossings find_grid_crossings(const std::string& base, const GridGeometry& g);
