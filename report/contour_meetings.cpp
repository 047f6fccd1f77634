#include "report/contour_meetings.h"

#include "report/meeting_rule.h"

void find_contour_meetings(const Dataset& data, const ReportView& view, std::vector<Finding>& out,
                           const std::function<void(double)>& progress, long band_points,
                           int threads) {
  for (const EdgeMeeting& m :
       find_meetings(data, view, contours_meet, progress, band_points, threads)) {
    const FindingKind kind = m.za == m.zb ? FindingKind::duplicate : FindingKind::crossing;
    out.push_back(finding_at(kind, m.lat, m.lon, m.a, m.za, m.b, m.zb));
  }
}
