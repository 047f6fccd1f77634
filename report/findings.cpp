#include "report/findings.h"

#include <algorithm>

std::string_view kind_name(FindingKind kind) {
  switch (kind) {
    case FindingKind::overshoot:
      return "overshoot";
    case FindingKind::level_jump:
      return "level_jump";
    case FindingKind::open_end:
      return "open_end";
    case FindingKind::crossing:
      return "crossing";
  }
  return "";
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
  return f;
}

int FindingList::count(FindingKind kind) const {
  return static_cast<int>(std::count_if(items.begin(), items.end(),
                                        [kind](const Finding& f) { return f.kind == kind; }));
}
