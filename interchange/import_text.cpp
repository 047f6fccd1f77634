/*
 * Formats the numbers and messages an import prints, and converts source Z values to the whole
 * numbers a dataset stores. stored_level runs once per line and keeps a running count and
 * per-scale flags in variables the caller owns; warn_of_rounded_levels turns those into one
 * warning after the last line.
 */
#include "interchange/import_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

// Counts from the right: in a seven-digit number commas go in before indexes 1 and 4, where 6 and
// 3 digits remain.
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

// The tolerance is absolute up to 1 and relative above, so 0.29 * 100, which comes out just under
// 29, still passes.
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

void warn_of_rounded_levels(double z_scale, std::int64_t rounded,
                            const std::array<bool, SUGGESTED_SCALES.size()>& whole_at) {
  // With z_scale 1 and a Z of 12.25, the factor 10 fails (122.5) and 100 passes (1225), so the
  // hint is --z-scale 100.
  if (rounded <= 0) return;
  std::string hint = "a --z-scale that makes them whole";
  for (std::size_t k = 0; k < SUGGESTED_SCALES.size(); ++k) {
    if (whole_at[k]) {
      hint = "--z-scale " + number_text(z_scale * SUGGESTED_SCALES[k]) + " to keep them whole";
      break;
    }
  }
  std::fprintf(stderr,
               "isocheck-import: warning: rounding changed %s Z %s to whole numbers; give %s\n",
               thousands(rounded).c_str(), rounded == 1 ? "value" : "values", hint.c_str());
}

std::int32_t stored_level(const gis::SourceLine& line, double z_scale, std::int64_t& rounded,
                          std::array<bool, SUGGESTED_SCALES.size()>& whole_at) {
  const double scaled = line.z * z_scale;
  const double z = std::round(scaled);
  // Negated so that a NaN, which fails both comparisons, is refused too; casting it would be
  // undefined.
  if (!(z >= std::numeric_limits<std::int32_t>::min() &&
        z <= std::numeric_limits<std::int32_t>::max())) {
    throw std::runtime_error("Z " + number_text(line.z) + " of feature " +
                             std::to_string(line.fid) + (z_scale != 1 ? " (scaled)" : "") +
                             " does not fit in a 32-bit whole number");
  }
  if (z != scaled) {
    ++rounded;
    for (std::size_t k = 0; k < SUGGESTED_SCALES.size(); ++k) {
      // A flag once false stays false, so at the end it speaks for all rounded values together.
      whole_at[k] = whole_at[k] && is_whole(scaled * SUGGESTED_SCALES[k]);
    }
  }
  return static_cast<std::int32_t>(z);
}
