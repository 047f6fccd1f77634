// Features written through OGR in any vector format it can create: one layer of
// LineString or Point features with integer, real and text fields, in one coordinate
// system (EPSG:4326 by default, x = longitude and y = latitude whatever the CRS's own
// axis order). The format is a driver's name, or follows from the output's extension.
// The output is staged in the target folder and appears, whole, only at commit().
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace gis {

enum class GeometryKind { line, point };
enum class FieldType { integer, real, text };

struct FieldSpec {
  std::string name;
  FieldType type;
};

// std::monostate: the field is NULL.
using FieldValue = std::variant<std::int64_t, double, std::string, std::monostate>;

struct XY {
  double x, y;  // in the layer's CRS, traditional GIS order (longitude, latitude)
};

// The OGR driver's name for format, or when format is "" for output's extension
// (.gpkg, .geojson or .json, .shp, .fgb, .csv with WKT, else what the drivers declare).
// Throws gis::Error when no driver that can write vector data fits.
std::string vector_format_for(const std::string& output, const std::string& format);

struct FeatureLayout {
  std::string format;  // driver name or "" (from the extension)
  std::string layer;   // "" : the output's file name without its extension
  GeometryKind geometry = GeometryKind::line;
  std::vector<FieldSpec> fields;
  std::string srs = "EPSG:4326";  // anything OGRSpatialReference::SetFromUserInput takes
  bool overwrite = false;         // replace an existing output (else it is an error)
  bool keep_order = false;        // features stay in the order written (FlatGeobuf then
                                  // goes without its spatial index, which reorders them)
};

class FeatureWriter {
 public:
  // Creates the staged output. Throws gis::Error (an existing output without overwrite,
  // an unknown format, a driver that refuses the layer or a field).
  FeatureWriter(const std::string& output, const FeatureLayout& layout);
  ~FeatureWriter();  // without commit(), nothing of the output is left behind
  FeatureWriter(const FeatureWriter&) = delete;
  FeatureWriter& operator=(const FeatureWriter&) = delete;

  // One feature: a LineString of the points, or a Point (points holds one), and one
  // value per field in the layout's order (integers, reals or text as declared).
  void add(std::span<const XY> points, std::span<const FieldValue> values);
  std::int64_t written() const;

  // Closes the output and moves it into place. Throws gis::Error when GDAL fails.
  void commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gis
