// Bands of one grid, written by jobs that each gridded some of its rows (gridder
// --rows), put together into one tiled, compressed GeoTIFF with overviews. The merge
// checks that the bands are of one grid (width, column positions, cell size, nodata,
// CRS; rows a whole number of cells apart), that they leave no row out, and that rows two
// bands both hold (a halo) hold the same values in both.
#pragma once

#include <string>
#include <vector>

namespace gis {

struct MergedGrid {
  int width = 0, height = 0;
  int overviews = 0;
};

// Writes output from the band files, in any order. Throws gis::Error naming the band
// and what does not fit, leaving nothing behind.
MergedGrid merge_grid_bands(const std::vector<std::string>& bands, const std::string& output,
                            bool overwrite);

}  // namespace gis
