/*
 * Writes the findings as a layer of points with a field list spelled out by hand. Values are
 * matched to fields by position, so a column added, removed or moved in layout.fields needs the
 * same change in the values of each finding. The writer is returned closed, with its output still
 * to be committed by the caller.
 */
#include "report/report_gpkg.h"

#include <vector>

#include "gis/feature_writer.h"
#include "gis/gis_error.h"

void check_findings_layer(const std::string& path) {
  gis::checked_vector_format(path, "", gis::GeometryKind::point);
}

std::unique_ptr<gis::FeatureWriter> stage_findings_layer(const std::string& path,
                                                          const FindingList& found) {
  using gis::FieldType;
  gis::FeatureLayout layout;
  layout.layer = "findings";
  layout.geometry = gis::GeometryKind::point;
  layout.overwrite = true;
  layout.fields = {{"kind", FieldType::text},         {"segment_a", FieldType::integer},
                   {"segment_b", FieldType::integer}, {"z_a", FieldType::real},
                   {"z_b", FieldType::real},          {"size", FieldType::real},
                   {"line", FieldType::text},         {"line_at", FieldType::real},
                   {"from_pos", FieldType::real},     {"to_pos", FieldType::real},
                   {"pos_a", FieldType::real},        {"pos_b", FieldType::real},
                   {"extreme", FieldType::real},      {"profiles", FieldType::integer}};
  {
    auto writer_ptr = std::make_unique<gis::FeatureWriter>(path, layout);
    gis::FeatureWriter& writer = *writer_ptr;
    for (const Finding& f : found.items) {
      // The line field names an axis for these two kinds only; the others get an empty text there,
      // while line_at, from_pos and to_pos are written as they stand.
      const bool on_line = f.kind == FindingKind::overshoot || f.kind == FindingKind::level_jump;
      const gis::XY at{f.lon, f.lat};
      // Segments are counted from 1 in the layer: index 0 is written as 1, index 41 as 42, and a
      // negative index, meaning no segment, as 0.
      const std::vector<gis::FieldValue> values = {
          std::string(kind_name(f.kind)),
          std::int64_t{f.segment_a < 0 ? 0 : f.segment_a + 1},
          std::int64_t{f.segment_b < 0 ? 0 : f.segment_b + 1},
          double{f.z_a},
          double{f.z_b},
          double{f.size},
          std::string(on_line ? (f.on_latitude ? "lat" : "lon") : ""),
          double{f.line_at},
          double{f.from},
          double{f.to},
          double{f.pos_a},
          double{f.pos_b},
          double{f.extreme},
          std::int64_t{f.profiles}};
      writer.add({&at, 1}, values);
    }
    writer.close();
    return writer_ptr;
  }
}
