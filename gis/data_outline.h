// Where a source has data: the valid-data polygon of a raster (its pixels that are not
// nodata, as GDAL's mask band tells, traced along the pixel edges) or the polygons of a
// vector source, as rings in WGS 84 longitude and latitude.
#pragma once

#include <string>
#include <vector>

#include "gis/feature_writer.h"

namespace gis {

struct DataOutline {
  std::vector<std::vector<XY>> rings;  // every ring of every polygon, closed
  double cell = 0;  // a raster's pixel, degrees of latitude about; 0 for polygons
};

// A raster's outline is simplified by half a pixel (the tracing's steps go). Throws
// gis::Error when the source cannot be read or holds no polygon.
DataOutline read_data_outline(const std::string& source);

}  // namespace gis
