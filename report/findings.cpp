/*
 * Ties each kind to its name in both directions, fills in a finding marked at one place, and
 * counts a list's findings by kind.
 */
#include "report/findings.h"

#include <algorithm>
#include <array>

namespace {

// Indexed by the enum's value, so the order must follow FindingKind: duplicate is 4 and takes the
// fifth name.
constexpr std::array<std::string_view, FINDING_KINDS> NAMES = {
    "level_jump", "wrong_level",       "open_end", "crossing",
    "duplicate",  "self_intersection", "spike",    "overshoot"};

}  // namespace

std::string_view kind_name(FindingKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  return k < NAMES.size() ? NAMES[k] : "";
}

std::optional<FindingKind> kind_named(std::string_view name) {
  for (std::size_t k = 0; k < NAMES.size(); ++k) {
    if (NAMES[k] == name) return static_cast<FindingKind>(k);
  }
  return std::nullopt;
}

Finding finding_at(FindingKind kind, double lat, double lon, std::int32_t segment_a, float z_a,
                   std::int32_t segment_b, float z_b) {
  Finding f;
  f.kind = kind;
  f.lat = lat;
  f.lon = lon;
  f.segment_a = segment_a;
  f.segment_b = segment_b;
  f.z_a = z_a;
  f.z_b = z_b;
  // Without a second segment z_b is no value, even though it holds 0.
  f.has_z_b = segment_b >= 0;
  // A Finding starts with has_size true, so it is cleared here; a caller with a size must set
  // both.
  f.has_size = false;
  return f;
}

int FindingList::count(FindingKind kind) const {
  return static_cast<int>(std::count_if(items.begin(), items.end(),
                                        [kind](const Finding& f) { return f.kind == kind; }));
}
