#include "interchange/import_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string thousands(std::int64_t v) {
  const std::string digits = std::to_string(v < 0 ? -v : v);
  std::string s = v < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

std::string number_text(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.10g", v);
  return s;
}

bool is_whole(double v) {
  return std::fabs(v - std::round(v)) <= 1e-9 * std::max(1.0, std::fabs(v));
}

std::string skipped_text(const gis::LineSource& source) {
  std::int64_t total = 0;
  std::string why;
  for (const auto& [reason, n] : source.skipped()) {
    total += n;
    why += (why.empty() ? "" : ", ") + thousands(n) + " " + reason;
  }
  if (total == 0) return "no features skipped";
  return thousands(total) + (total == 1 ? " feature" : " features") + " skipped (" + why + ")";
}

SiteSidecar source_sidecar(const ImportOptions& o, const gis::LineSource& source) {
  SiteSidecar s;
  s.set_text("crs", source.crs_wkt());
  s.set_number("z_scale", o.z_scale);
  s.set_text("z_field", source.z_field());
  s.set_text("z_unit", source.z_unit());
  s.set_text("source", o.source);
  s.set_text("layer", source.layer_name());
  return s;
}
