// The GIS module's entry points, one table, as the front (module_front.cpp, linked into
// every batch program) finds it in the module (module_entry.cpp and the rest of gis/,
// built with GDAL as a library of its own). The programs call gis/ as declared in its
// headers; the front opens the module, and with it GDAL's hundred-odd libraries, only
// when a program first reads or writes a GIS file. Each object is the module's own,
// opaque to the front. Included only inside gis/.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gis/band_merge.h"
#include "gis/data_outline.h"
#include "gis/feature_writer.h"
#include "gis/line_source.h"
#include "gis/lon_lat_transform.h"

namespace gis {

// Raised whenever the table changes, so that a program never runs with a module of
// another build.
constexpr int MODULE_TABLE_VERSION = 6;
constexpr const char* MODULE_ENTRY = "isocheck_gis_module";

struct ModuleTable {
  int version;

  std::string (*vector_format_for)(const std::string& output, const std::string& format);
  std::string (*checked_vector_format)(const std::string& output, const std::string& format,
                                       GeometryKind geometry);
  DataOutline (*read_data_outline)(const std::string& source);
  std::int64_t (*count_features_in)(const std::string& path, const std::string& driver,
                                    const std::string& layer);

  void* (*feature_writer_new)(const std::string& output, const FeatureLayout& layout);
  void (*feature_writer_delete)(void* w);
  void (*feature_writer_add)(void* w, std::span<const XY> points,
                             std::span<const FieldValue> values);
  std::span<XY> (*feature_writer_next_points)(void* w, std::size_t n);
  void (*feature_writer_add_filled)(void* w, std::span<const FieldValue> values);
  std::int64_t (*feature_writer_written)(const void* w);
  void (*feature_writer_close)(void* w);
  host::StagedOutput& (*feature_writer_staged)(void* w);
  void (*feature_writer_commit)(void* w);

  void* (*line_source_new)(const std::string& source, const LineSourceOptions& options);
  void (*line_source_delete)(void* s);
  const std::string& (*line_source_layer_name)(const void* s);
  int (*line_source_layer_count)(const void* s);
  const std::string& (*line_source_z_origin)(const void* s);
  const std::string& (*line_source_z_field)(const void* s);
  const std::string& (*line_source_crs_wkt)(const void* s);
  const std::string& (*line_source_z_unit)(const void* s);
  std::int64_t (*line_source_feature_count)(void* s);
  std::int64_t (*line_source_features_read)(const void* s);
  bool (*line_source_next)(void* s, SourceLine& line);
  const std::vector<std::pair<std::string, std::int64_t>>& (*line_source_skipped)(const void* s);
  const std::vector<std::int64_t>& (*line_source_unreadable)(const void* s);
  const std::string& (*line_source_unreadable_message)(const void* s);

  void* (*lon_lat_transform_new)(const std::string& srs);
  void (*lon_lat_transform_delete)(void* t);
  bool (*lon_lat_transform_identity)(const void* t);
  const std::string& (*lon_lat_transform_name)(const void* t);
  void (*lon_lat_transform_apply)(const void* t, std::span<XY> points);

  MergedGrid (*merge_grid_bands)(const std::vector<std::string>& bands, const std::string& output,
                                 bool overwrite);
};

}  // namespace gis
