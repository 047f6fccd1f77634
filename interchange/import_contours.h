// Contour lines of any vector source into a dataset: Z scaled and rounded to whole
// numbers, points as float latitude/longitude, lines longer than a segment holds split
// into pieces that share their end points, the format's limits checked with the whole
// source's counts before anything is kept.
#pragma once

#include <string>

#include "gis/line_source.h"

struct ImportOptions {
  std::string source, outbase;
  gis::LineSourceOptions lines;
  std::string outline;  // a raster or polygons whose outline goes into the sidecar; "" none
  double z_scale = 1;
  bool overwrite = false;  // replace an existing dataset
  bool quiet = false;      // no progress, no notes, no summary
  bool tiles = false;      // a tiled set even when the lines fit one dataset
  bool one_dataset = false;  // refuse lines that do not fit one dataset instead
  double tile_size = 0;    // metres: a tile's side (0: chosen from the lines)
};

// Writes the dataset and prints its summary (a tiled set, import_tiles.h, when asked or
// when the lines do not fit one dataset); throws std::runtime_error (gis::Error among
// them) with the message for the user, leaving nothing behind.
void import_contours(const ImportOptions& options);
