// Sources for the import and export tests, written through GDAL's own API, and the ways
// the tests run the two programs and look at what they left.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"

struct VectorField {
  std::string name;
  int ogr_type;  // OGRFieldType
};

struct VectorFeature {
  std::string wkt;                  // "" : no geometry
  std::vector<std::string> values;  // one per field, as text ("" : unset)
};

// One layer in a new file of the driver; srs "" declares none.
void write_vector(const std::string& path, const std::string& driver, const std::string& srs,
                  const std::vector<VectorField>& fields,
                  const std::vector<VectorFeature>& features, const std::string& layer = "");

// A single-band Float32 GeoTIFF of width x height cells in srs, value(column, row).
void write_dem(const std::string& path, const std::string& srs, int width, int height,
               const std::array<double, 6>& geotransform, double (*value)(double x, double y));

RunResult run_import(const std::vector<std::string>& args, const std::string& cwd = "");
RunResult run_export(const std::vector<std::string>& args, const std::string& cwd = "");

// The names in the folder, sorted (hidden ones included).
std::vector<std::string> folder_names(const std::string& dir);

// Latitude and longitude (degrees) of a UTM position in the northern hemisphere, by the
// series of the USGS manual (Snyder, "Map Projections: A Working Manual", 1987), on WGS 84.
std::array<double, 2> utm_to_lat_lon(double easting, double northing, int zone);
