#include "report/report_features.h"

#include <vector>

#include "gis/gis_error.h"
#include "report/finding_schema.h"

namespace {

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

gis::FieldValue field_value(const Cell& c) {
  if (const auto* i = std::get_if<std::int64_t>(&c)) return *i;
  if (const auto* d = std::get_if<double>(&c)) return *d;
  if (const auto* s = std::get_if<std::string>(&c)) return *s;
  return std::monostate{};
}

// The place is the geometry; every other column is a field.
bool is_field(const Column& c) {
  return c.type != ColumnType::degrees || std::string(c.name).rfind("partner", 0) == 0;
}

}  // namespace

void check_findings_layer(const std::string& path, const std::string& format) {
  gis::checked_vector_format(path, format, gis::GeometryKind::point);
}

std::unique_ptr<gis::FeatureWriter> stage_findings_layer(const std::string& path,
                                                         const std::string& format,
                                                         const FindingList& found) {
  gis::FeatureLayout layout;
  layout.format = format;
  layout.layer = "findings";
  layout.geometry = gis::GeometryKind::point;
  layout.overwrite = true;
  layout.keep_order = true;
  for (const Column& c : FINDING_SCHEMA) {
    if (is_field(c)) layout.fields.push_back({c.name, field_type(c.type)});
  }
  auto writer = std::make_unique<gis::FeatureWriter>(path, layout);
  std::vector<gis::FieldValue> values;
  for (const Finding& f : found.items) {
    values.clear();
    for (const Column& c : FINDING_SCHEMA) {
      if (is_field(c)) values.push_back(field_value(c.value(f)));
    }
    const gis::XY at{f.lon, f.lat};
    writer->add({&at, 1}, values);
  }
  writer->close();
  return writer;
}
