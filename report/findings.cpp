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

int FindingList::count(FindingKind kind) const {
  return static_cast<int>(std::count_if(items.begin(), items.end(),
                                        [kind](const Finding& f) { return f.kind == kind; }));
}
