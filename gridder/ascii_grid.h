// The ESRI ASCII grid: a six-line header, then the rows from the north, values
// separated by blanks. Nodes are cell centres, so the lower-left corner lies half a
// spacing west and south of the lower-left node. Equal spacings give the standard
// "cellsize"; unequal ones GDAL's "dx" and "dy" lines, which GDAL and QGIS read.
#pragma once

#include <cstdio>
#include <span>

#include "gridder/grid_geometry.h"

// Writes the grid to out; false when a write fails.
bool write_ascii_grid(std::FILE* out, const GridGeometry& g, std::span<const float> values,
                      float nodata);
