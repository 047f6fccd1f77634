// The ESRI ASCII grid: a six-line header, then the rows from the north, values
// separated by blanks. Nodes are cell centres, so the lower-left corner lies half a
// spacing west and south of the lower-left node. Equal spacings give the standard
// "cellsize"; unequal ones GDAL's "dx" and "dy" lines, which GDAL and QGIS read.
#pragma once

#include <cstdio>
#include <span>

#include "gridder/grid_geometry.h"

// false when a write fails.
bool write_ascii_header(std::FILE* out, const GridGeometry& g, float nodata);
// Whole rows of width values each, every value in the shortest text that reads back
// as the same float.
bool write_ascii_rows(std::FILE* out, std::span<const float> values, int width);
