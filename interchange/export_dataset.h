// A dataset out to any vector format OGR writes: one LineString per segment, in the
// dataset's order, with fields `segment` (its number, from 1, as the program's messages
// count them) and `z`, in the coordinate system the dataset came from (its sidecar's
// CRS), else in EPSG:4326 longitude/latitude, or in the one asked for.
// A tiled set's line cut into pieces goes out whole, as one LineString named by its
// first piece.
#pragma once

#include <string>

struct ExportOptions {
  std::string base, output;
  std::string format;  // OGR driver name, "" : from OUTPUT's extension
  std::string layer;   // "" : OUTPUT's name without extension
  std::string t_srs;   // "" : the source's CRS from the sidecar, else EPSG:4326
  bool overwrite = false;
  bool quiet = false;
};

// Writes the output and prints a summary. A damaged dataset ends the program with the
// readers' own message and status 1, its staged output removed; other failures throw
// std::runtime_error with the message, leaving nothing behind.
void export_dataset(const ExportOptions& options);
