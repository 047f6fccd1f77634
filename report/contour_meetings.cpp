#include "report/contour_meetings.h"

#include <algorithm>
#include <tuple>

#include "report/meeting_rule.h"

void find_contour_meetings(const Dataset& data, const ReportView& view, std::vector<Finding>& out,
                           const std::function<void(double)>& progress, long band_points,
                           int threads, const RunNotes* notes) {
  std::vector<EdgeMeeting> found =
      find_meetings(data, view, contours_meet, progress, band_points, threads, notes);
  if (data.tiled()) {
    // Pieces of one line are that line (its shape check sees it whole), and a meeting at
    // the point where a line goes on in its next piece is found by both pieces.
    auto key = [&data](const EdgeMeeting& m) {
      const std::int32_t a = data.line_start(static_cast<std::size_t>(m.a));
      const std::int32_t b = data.line_start(static_cast<std::size_t>(m.b));
      return std::tuple(std::min(a, b), std::max(a, b), m.lat, m.lon);
    };
    std::erase_if(found, [&](const EdgeMeeting& m) {
      return data.line_start(static_cast<std::size_t>(m.a)) ==
             data.line_start(static_cast<std::size_t>(m.b));
    });
    std::stable_sort(found.begin(), found.end(),
                     [&](const EdgeMeeting& x, const EdgeMeeting& y) { return key(x) < key(y); });
    found.erase(std::unique(found.begin(), found.end(),
                            [&](const EdgeMeeting& x, const EdgeMeeting& y) {
                              return key(x) == key(y);
                            }),
                found.end());
  }
  for (const EdgeMeeting& m : found) {
    const FindingKind kind = m.za == m.zb ? FindingKind::duplicate : FindingKind::crossing;
    out.push_back(finding_at(kind, m.lat, m.lon, m.a, m.za, m.b, m.zb));
  }
}
