#include "report/report_features.h"

#include <vector>

#include "gis/feature_writer.h"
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

}  // namespace

bool write_findings_layer(const std::string& path, const std::string& format,
                          const FindingList& found, std::string& error) {
  gis::FeatureLayout layout;
  layout.format = format;
  layout.layer = "findings";
  layout.geometry = gis::GeometryKind::point;
  layout.overwrite = true;
  layout.keep_order = true;
  // The place is the geometry; every other column is a field.
  for (const Column& c : FINDING_SCHEMA) {
    if (c.type != ColumnType::degrees || std::string(c.name).rfind("partner", 0) == 0)
      layout.fields.push_back({c.name, field_type(c.type)});
  }
  try {
    gis::FeatureWriter writer(path, layout);
    std::vector<gis::FieldValue> values;
    for (const Finding& f : found.items) {
      values.clear();
      for (const Column& c : FINDING_SCHEMA) {
        if (c.type != ColumnType::degrees || std::string(c.name).rfind("partner", 0) == 0)
          values.push_back(field_value(c.value(f)));
      }
      const gis::XY at{f.lon, f.lat};
      writer.add({&at, 1}, values);
    }
    writer.commit();
  } catch (const gis::Error& e) {
    error = e.what();
    return false;
  }
  return true;
}
