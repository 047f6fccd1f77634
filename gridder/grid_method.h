// The grid from the crossings: a spline along every grid line through its crossings,
// evaluated at the line's nodes between its first and last crossing; each node's
// estimates along the lines through it combined, weighted by how close their crossings
// are. Nodes no line brackets get NODATA.
#pragma once

#include <vector>

#include "gridder/grid_geometry.h"
#include "gridder/interim_crossings.h"

constexpr float NODATA = -9999.0f;

struct MethodOptions {
  float flex = 0.3f;  // 0 straight lines, 1 the natural cubic spline
};

// Values row by row from the upper-left node.
std::vector<float> grid_values(const GridCrossings& crossings, const GridGeometry& g,
                               const MethodOptions& options);
