// The lines of one layer of any vector source OGR opens, walked feature by feature and
// handed out one part at a time in WGS 84 longitude and latitude (degrees, x = longitude
// whatever the CRS's own axis order), each with its Z.
//
// Parts: a LineString is one, a MultiLineString one per line, a Polygon or MultiPolygon
// one per ring (many tools write contours as polygons), collections one per line inside;
// curves are linearised first. Features with no line at all (points, empty or missing
// geometries, no Z value) are skipped and counted by reason.
// Z: the field named by the options, else the first field of the layer named (any case)
// elev, elevation, z, height, level, contour or value, else the first vertex's Z when
// the layer's lines are 3-D. A feature GDAL reports it cannot read (a damaged shape) is
// a failure unless skip_failures.
// Coordinates: from the layer's CRS (or the one the options give, which wins); a layer
// without one is taken as geographic only while every coordinate is a longitude and a
// latitude.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gis/feature_writer.h"

namespace gis {

struct LineSourceOptions {
  std::string layer;                          // "" : the only layer, or the first with lines
  std::string z_field;                        // "" : found as above
  std::string where;                          // OGR SQL attribute filter, "" : none
  std::optional<std::array<double, 4>> spat;  // xmin ymin xmax ymax in the source's CRS
  std::string s_srs;                          // the source's CRS, "" : as it declares
  double simplify = 0;                        // tolerance in source units, topology kept
  bool skip_failures = false;                 // a feature GDAL cannot read is skipped and
                                              // counted, not a failure
};

struct SourceLine {
  std::vector<XY> points;  // longitude, latitude (degrees)
  double z = 0;
  std::int64_t fid = 0;  // the feature it comes from
};

class LineSource {
 public:
  // Opens the source and its layer, finds the Z and prepares the transformation.
  // Throws gis::Error with the reason (and the layers or fields to choose from).
  LineSource(const std::string& source, const LineSourceOptions& options);
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  const std::string& layer_name() const;
  int layer_count() const;
  const std::string& z_origin() const;  // "field 'elev'" or "the geometry"
  const std::string& z_field() const;   // the field's name, "" for the geometry's Z
  // The source's CRS as WKT2 (the -s_srs one when given), "" when it declares none.
  const std::string& crs_wkt() const;
  // The levels' unit as a vertical CRS names it ("metre"), "" when none says.
  const std::string& z_unit() const;
  // Features the filters let through, -1 when unknown; counting may read the whole layer
  // (a filtered one, a GeoJSON file), so only progress asks for it, once, before next().
  std::int64_t feature_count();
  std::int64_t features_read() const;

  // The next part into line; false after the last. Throws gis::Error (a coordinate that
  // cannot be transformed, or not geographic in a source without CRS).
  bool next(SourceLine& line);

  // Features skipped so far, by reason, in the order first met.
  const std::vector<std::pair<std::string, std::int64_t>>& skipped() const;
  // The features GDAL could not read, skipped under skip_failures: their FIDs (the first
  // hundred) and GDAL's first message.
  const std::vector<std::int64_t>& unreadable() const;
  const std::string& unreadable_message() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gis
