/*
 * Turns the list of findings into a vector layer, one feature for each finding. FINDING_SCHEMA
 * drives both the field definitions and the values, so the two agree in number and order. The
 * driver found from path and format decides whether the layer mixes lines with points or holds
 * points alone, and check_findings_layer asks the same question beforehand, so the early refusal
 * matches the later write. The writer comes back closed but not committed: the caller moves its
 * staged output into place.
 */
#include "report/report_features.h"

#include <vector>

#include "gis/gis_error.h"
#include "report/finding_schema.h"

namespace {

// Degrees have no field type of their own and are stored as plain reals.
gis::FieldType field_type(ColumnType t) {
  switch (t) {
    case ColumnType::integer:
      return gis::FieldType::integer;
    case ColumnType::text:
      return gis::FieldType::text;
    case ColumnType::real:
    case ColumnType::degrees:
      break;
  }
  return gis::FieldType::real;
}

// A cell holding none of the three types ends as monostate, the value of a NULL field.
gis::FieldValue field_value(const Cell& c) {
  if (const auto* i = std::get_if<std::int64_t>(&c)) return *i;
  if (const auto* d = std::get_if<double>(&c)) return *d;
  if (const auto* s = std::get_if<std::string>(&c)) return *s;
  return std::monostate{};
}

// The geometry: the piece of the profile line for a finding of a profile (from one
// crossing or sample to the other), else its place; a format of one geometry type only
// (a Shapefile) takes the place of each.
std::vector<gis::XY> geometry(const Finding& f, bool lines) {
  // A stretch whose two ends coincide would make a line without length, so it becomes a point as
  // well.
  if (!lines || !f.on_line || f.from == f.to) return {{f.lon, f.lat}};
  // Points are longitude first: on latitude 50 from 3 to 4 the line runs from (3, 50) to (4, 50).
  if (f.on_latitude) return {{f.from, f.line_at}, {f.to, f.line_at}};
  return {{f.line_at, f.from}, {f.line_at, f.to}};
}

// A driver not named here is taken to hold both geometries in one layer.
bool holds_lines_and_points(const std::string& driver) {
  return driver != "ESRI Shapefile" && driver != "MapInfo File" && driver != "DGN";
}

}  // namespace

void check_findings_layer(const std::string& path, const std::string& format) {
  const std::string driver = gis::vector_format_for(path, format);
  gis::checked_vector_format(path, format,
                             holds_lines_and_points(driver) ? gis::GeometryKind::lines_and_points
                                                            : gis::GeometryKind::point);
}

std::unique_ptr<gis::FeatureWriter> stage_findings_layer(const std::string& path,
                                                         const std::string& format,
                                                         const FindingList& found) {
  gis::FeatureLayout layout;
  layout.format = format;
  layout.layer = "findings";
  const bool lines = holds_lines_and_points(gis::vector_format_for(path, format));
  layout.geometry = lines ? gis::GeometryKind::lines_and_points : gis::GeometryKind::point;
  layout.overwrite = true;
  layout.keep_order = true;
  for (const Column& c : FINDING_SCHEMA) layout.fields.push_back({c.name, field_type(c.type)});
  auto writer = std::make_unique<gis::FeatureWriter>(path, layout);
  std::vector<gis::FieldValue> values;
  for (const Finding& f : found.items) {
    values.clear();
    for (const Column& c : FINDING_SCHEMA) values.push_back(field_value(c.value(f)));
    const std::vector<gis::XY> shape = geometry(f, lines);
    writer->add(shape, values);
  }
  writer->close();
  return writer;
}
