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

namespace host {
class StagedOutput;
}

namespace gis {

// lines_and_points: each feature a Point when given one point, else a LineString, in a
// layer of mixed geometry (for formats that hold one: GPKG, GeoJSON, FlatGeobuf...);
// polygon: a Polygon of one ring through the points, closed by the writer.
enum class GeometryKind : int { line, point, lines_and_points, polygon };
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


// vector_format_for, and the driver tried on a scratch layer in memory: throws gis::Error
// when it cannot hold the geometry (spreadsheets, timetables) or writes no file
// (Memory), so a program refuses such an output before any work.
std::string checked_vector_format(const std::string& output, const std::string& format,
                                  GeometryKind geometry);

// The features the file at path holds as the driver (by name) reads it back, in the
// layer of this name (or its only layer); -1 when the file, the layer or a feature cannot
// be read. A GeoPackage's rows are counted by SQLite and its pages checked against the
// file's size; other formats are read feature by feature.
std::int64_t count_features_in(const std::string& path, const std::string& driver,
                               const std::string& layer);

struct FeatureLayout {
  std::string format;  // driver name or "" (from the extension)
  std::string layer;   // "" : the output's file name without its extension
  GeometryKind geometry = GeometryKind::line;
  std::vector<FieldSpec> fields;
  std::string srs = "EPSG:4326";  // anything OGRSpatialReference::SetFromUserInput takes
  bool overwrite = false;         // replace an existing output (else it is an error)
  bool keep_order = false;        // features stay in the order written (FlatGeobuf then
                                  // goes without its spatial index, which reorders them)
  std::int64_t size_hint = 0;     // bytes of coordinates expected, 0 unknown: a large
                                  // GeoPackage gets large pages (fewer writes)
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
  // The same in two steps, for a caller that makes the points itself: next_points gives
  // room for the next feature's n points (a line's own, filled in place, no copy made),
  // add_filled writes it once they are filled. The span lasts until add_filled.
  std::span<XY> next_points(std::size_t n);
  void add_filled(std::span<const FieldValue> values);
  std::int64_t written() const;

  // Closes the output and checks it: the driver's close status, and where the driver
  // can read what it wrote, the staged file reopened and its features counted. It then
  // waits in staged() for commit() or host::commit_together. Throws gis::Error.
  void close();
  host::StagedOutput& staged();
  // close() when not yet done, then moves the output into place. Throws gis::Error
  // (host::Interrupted when a signal came before the commit was complete).
  void commit();

 private:
  void set_fields(std::span<const FieldValue> values);
  void write_feature(std::int64_t points);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gis
