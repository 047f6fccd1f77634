#include "report/report_band.h"

#include <algorithm>
#include <limits>

namespace {

// The pixel row a latitude belongs to: the last cut row whose line lies at or north of
// it (the first for one north of them all).
int row_of(const ReportView& view, double lat) {
  const auto& lats = view.lats;  // from the north
  int k = 0;
  while (k + 1 < static_cast<int>(lats.size()) && lats[static_cast<std::size_t>(k) + 1] >= lat) ++k;
  return view.rows.empty() ? 0 : view.rows[static_cast<std::size_t>(k)];
}

}  // namespace

void cut_band_profiles(ReportView& view, int first, int end) {
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    if (view.rows[i] < first || view.rows[i] >= end)
      view.lats[i] = std::numeric_limits<float>::quiet_NaN();
  }
}

void keep_band(FindingList& found, const ReportView& view, int first, int end) {
  std::erase_if(found.items, [&](const Finding& f) {
    // Only the band's own latitude profiles were cut.
    if ((f.kind == FindingKind::overshoot || f.kind == FindingKind::level_jump) && f.on_latitude)
      return false;
    const int r = row_of(view, f.lat);
    return r < first || r >= end;
  });
  std::erase_if(found.cut_lon, [&](float) { return first != 0; });
}
