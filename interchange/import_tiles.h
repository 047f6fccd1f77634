// Contour lines too many for one dataset into a tiled set (dataset/tiled_set.h): the
// folder OUTBASE/ of tile datasets, its index, an index layer for a GIS and the overview.
#pragma once

#include "interchange/import_contours.h"

// Writes the set and prints its summary; throws std::runtime_error with the message for
// the user, leaving nothing behind (an existing set is replaced only when whole).
void import_tiled_set(const ImportOptions& options);
