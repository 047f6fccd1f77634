// The candidate finder for edges that meet: the view taken in latitude bands of about a
// bounded number of points (cut where the runs of points lie, or the header's boxes and
// offsets put them), each by one thread, the threads taking the bands in turn. A band
// reads only the records and runs of points that reach it, and of the runs only the
// parts whose boxes touch another segment's there; its edges are listed in a grid of cells
// along their course, in pieces of a few edges, and only edges of different segments
// sharing a cell are held to the rule, each meeting reported once, by the cell and band
// that hold its point.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dataset/dataset.h"
#include "report/meeting_rule.h"
#include "report/record_blocks.h"
#include "report/report_view.h"

constexpr long MEETING_BAND_POINTS = 1 << 16;  // points of the dataset to a band, about

struct EdgeMeeting {
  std::int32_t a, b;  // segments, a < b
  double lat, lon;
  float za, zb;
  bool operator<(const EdgeMeeting& o) const {
    if (a != o.a) return a < o.a;
    if (b != o.b) return b < o.b;
    if (lat != o.lat) return lat < o.lat;
    return lon < o.lon;
  }
  bool operator==(const EdgeMeeting& o) const {
    return a == o.a && b == o.b && lat == o.lat && lon == o.lon;
  }
};

// Where two edges meet, x longitude and y latitude: false when they do not.
using MeetingRule = bool (*)(const Edge& p, const Edge& q, double& x, double& y);

// The meetings in the view by rule, sorted. Reads the records whose header box reaches
// the view (once for each band they reach). progress receives the part done, 0 to 1,
// from one thread at a time. band_points: about the most points of a band (fewer in a
// small dataset, so that each thread has a few bands). threads: 0 for as many as the
// machine and the file's size call for. Throws the host::Failure of a damaged record
// (of the lowest band met). notes: the records' runs as a walk of the file noted them,
// which spares a read of the points; emptied once taken.
std::vector<EdgeMeeting> find_meetings(const Dataset& data, const ReportView& view,
                                       MeetingRule rule,
                                       const std::function<void(double)>& progress = {},
                                       long band_points = MEETING_BAND_POINTS, int threads = 0,
                                       RunNotes* notes = nullptr);
