/*
 * Finds the points in a view where contours of different Z cross or touch, and appends a finding
 * for each. Headers are paired with their Z values, the view is cut into latitude bands holding
 * roughly equal numbers of points, and each band's edges are loaded, listed in a grid of cells and
 * compared cell by cell on several threads. An edge can lie in several bands and cells, so a
 * meeting counts just in the band and cell that hold its point. The calling thread does the file
 * reading; workers share the finished grid and write to separate vectors, which are joined, sorted
 * and stripped of repeats.
 */
#include "report/contour_crossings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

#include "dataset/dataset_files.h"
#include "dataset/dataset_layout.h"
#include "dataset/dataset_open.h"

namespace {

constexpr int MAX_THREADS = 8;

struct Segment {
  SegmentHeader h;
  float z;
  std::int32_t index;
};

struct Edge {
  float x1, y1, x2, y2;  // longitude, latitude of both ends, degrees
  float z;
  std::int32_t segment;
};

// Two edges of one segment share its Z and are never paired, so a and b differ. The Z values stay
// out of both comparisons because they follow from the segments.
struct Meeting {
  std::int32_t a, b;  // segments, a < b
  double lat, lon;
  float za, zb;
  bool operator<(const Meeting& o) const {
    if (a != o.a) return a < o.a;
    if (b != o.b) return b < o.b;
    if (lat != o.lat) return lat < o.lat;
    return lon < o.lon;
  }
  bool operator==(const Meeting& o) const {
    return a == o.a && b == o.b && lat == o.lat && lon == o.lon;
  }
};

double cross(double ax, double ay, double bx, double by) {
  return ax * by - ay * bx;
}

bool within(double a, double b, double v) {
  return std::min(a, b) <= v && v <= std::max(a, b);
}

// Where the edges meet, touching included; false when they do not.
bool meet(const Edge& pe, const Edge& qe, double& x, double& y) {
  struct Ends {
    double x1, y1, x2, y2;
  };
  const Ends p{pe.x1, pe.y1, pe.x2, pe.y2}, q{qe.x1, qe.y1, qe.x2, qe.y2};
  // d1 and d2 tell on which side of q's line the ends of p lie, d3 and d4 the same for q's ends
  // against p; zero means on the line.
  const double d1 = cross(q.x2 - q.x1, q.y2 - q.y1, p.x1 - q.x1, p.y1 - q.y1);
  const double d2 = cross(q.x2 - q.x1, q.y2 - q.y1, p.x2 - q.x1, p.y2 - q.y1);
  const double d3 = cross(p.x2 - p.x1, p.y2 - p.y1, q.x1 - p.x1, q.y1 - p.y1);
  const double d4 = cross(p.x2 - p.x1, p.y2 - p.y1, q.x2 - p.x1, q.y2 - p.y1);
  // Strictly opposite signs on both edges mean a true crossing, and d3 - d4 cannot be zero. With p
  // from (0,0) to (4,0) and q from (1,-1) to (1,3), d3 = -4 and d4 = 12, so t = 0.25 and the point
  // is (1,0).
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    const double t = d3 / (d3 - d4);
    x = q.x1 + t * (q.x2 - q.x1);
    y = q.y1 + t * (q.y2 - q.y1);
    return true;
  }
  auto on = [](const Ends& e, double px, double py) {
    return within(e.x1, e.x2, px) && within(e.y1, e.y2, py);
  };
  const struct {
    double d, px, py;
    const Ends& e;
  } ends[] = {{d1, p.x1, p.y1, q}, {d2, p.x2, p.y2, q}, {d3, q.x1, q.y1, p}, {d4, q.x2, q.y2, p}};
  // An end on the other edge's line touches the edge if it is also within its box. Overlapping
  // collinear edges yield just the first such end, one point for the whole shared stretch.
  for (const auto& c : ends) {
    if (c.d == 0 && on(c.e, c.px, c.py)) {
      x = c.px;
      y = c.py;
      return true;
    }
  }
  return false;
}

// A band's edges in cells: the cells an edge's box covers list it.
class EdgeGrid {
 public:
  EdgeGrid(const std::vector<Edge>& edges, double y0, double y1, double x0, double x1,
           const ReportView& view)
      : edges_(edges), y0_(y0), x0_(x0) {
    // About two edges a cell, cells square on the screen.
    const double h = std::max((y1 - y0) / view.lat_per_pixel, 1e-9);
    const double w = std::max((x1 - x0) / view.lon_per_pixel, 1e-9);
    const double cells = std::max(1.0, static_cast<double>(edges.size()) / 2.0);
    // For 200 edges in a band 20 pixels high and 80 wide, cells is 100 and side is 4, giving 5
    // rows and 20 columns.
    const double side = std::sqrt(h * w / cells);  // pixels
    // The upper limit also keeps row and column numbers within the 16 bits of CellBox.
    rows_ = static_cast<int>(std::clamp(std::ceil(h / side), 1.0, 1.0e4));
    cols_ = static_cast<int>(std::clamp(std::ceil(w / side), 1.0, 1.0e4));
    dy_ = (y1 - y0) / rows_;
    dx_ = (x1 - x0) / cols_;
    // A band or view of no extent would make row() or col() divide by zero.
    if (!(dy_ > 0)) dy_ = 1;
    if (!(dx_ > 0)) dx_ = 1;
    // Each edge's cells worked out once, for the count and for the fill.
    std::vector<CellBox> boxes(edges.size());
    start_.assign(static_cast<std::size_t>(rows_) * cols_ + 1, 0);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const Edge& e = edges[i];
      CellBox& b = boxes[i];
      b = {static_cast<std::uint16_t>(row(std::min(e.y1, e.y2))),
           static_cast<std::uint16_t>(row(std::max(e.y1, e.y2))),
           static_cast<std::uint16_t>(col(std::min(e.x1, e.x2))),
           static_cast<std::uint16_t>(col(std::max(e.x1, e.x2)))};
      for (int r = b.r0; r <= b.r1; ++r) {
        for (int c = b.c0; c <= b.c1; ++c) ++start_[static_cast<std::size_t>(r) * cols_ + c + 1];
      }
    }
    // Counts were stored one place up, so the running sum turns them into starts: cells with 2, 0
    // and 3 entries give 0, 2, 2, 5.
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    list_.resize(start_.back());
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const CellBox& b = boxes[i];
      for (int r = b.r0; r <= b.r1; ++r) {
        for (int c = b.c0; c <= b.c1; ++c) {
          list_[fill[static_cast<std::size_t>(r) * cols_ + c]++] = {edges[i].z,
                                                                    static_cast<std::uint32_t>(i)};
        }
      }
    }
  }

  int rows() const { return rows_; }
  // Clamping puts a latitude on the top limit in the last row, and the parts of an edge beyond the
  // band in the border rows. Listing edges and placing meetings must use this same rule.
  int row(double y) const {
    return std::clamp(static_cast<int>(std::floor((y - y0_) / dy_)), 0, rows_ - 1);
  }
  int col(double x) const {
    return std::clamp(static_cast<int>(std::floor((x - x0_) / dx_)), 0, cols_ - 1);
  }

  // The meetings whose point lies in the cells of rows r0..r1-1 and passes keep.
  template <typename Keep>
  void meetings(int r0, int r1, Keep&& keep, std::vector<Meeting>& out) const {
    for (int r = r0; r < r1; ++r) {
      for (int c = 0; c < cols_; ++c) {
        const std::size_t cell = static_cast<std::size_t>(r) * cols_ + c;
        const std::size_t end = start_[cell + 1];
        for (std::size_t i = start_[cell]; i < end; ++i) {
          const Edge& p = edges_[list_[i].edge];
          for (std::size_t j = i + 1; j < end; ++j) {
            // Contours of equal Z may meet without being reported; this also passes over
            // neighbouring edges of one segment.
            if (list_[j].z == list_[i].z) continue;
            const Edge& q = edges_[list_[j].edge];
            if (std::max(p.x1, p.x2) < std::min(q.x1, q.x2) ||
                std::max(q.x1, q.x2) < std::min(p.x1, p.x2) ||
                std::max(p.y1, p.y2) < std::min(q.y1, q.y2) ||
                std::max(q.y1, q.y2) < std::min(p.y1, p.y2))
              continue;
            double x = 0, y = 0;
            // Two long edges can share several cells and are compared in each; only the cell
            // holding the point records the meeting.
            if (!meet(p, q, x, y) || row(y) != r || col(x) != c || !keep(y, x)) continue;
            const bool first = p.segment < q.segment;
            out.push_back({first ? p.segment : q.segment, first ? q.segment : p.segment, y, x,
                           first ? p.z : q.z, first ? q.z : p.z});
          }
        }
      }
    }
  }

 private:
  // Held by reference: the vector must outlive the grid and stay unchanged.
  const std::vector<Edge>& edges_;
  double y0_, x0_, dy_ = 1, dx_ = 1;
  int rows_ = 1, cols_ = 1;
  struct CellBox {
    std::uint16_t r0, r1, c0, c1;  // rows and columns of cells, both ends included
  };
  // The edge's Z beside its index: a contour of short edges leaves many of one Z in a
  // cell, and they are passed over without a look at the edges themselves.
  struct Entry {
    float z;
    std::uint32_t edge;
  };
  std::vector<std::size_t> start_;
  std::vector<Entry> list_;
};

std::vector<Segment> read_segments(const std::string& base) {
  HeaderFile hdr;
  AttributeFile atr;
  open_or_fail(hdr, base, DatasetReader::Mode::text);
  open_or_fail(atr, base, DatasetReader::Mode::text);
  std::vector<Segment> segments;
  for (int j = 0; j < hdr.count(); ++j) {
    const SegmentHeader h = hdr.next();
    std::int32_t z = 0;
    // Segments after the last readable Z are left out.
    if (!atr.next(z)) break;
    segments.push_back({h, static_cast<float>(z), j});
  }
  return segments;
}

// The latitudes that cut the view into bands of about band_points points each. A
// segment's points, judged from the offsets, are taken as spread evenly over its box's
// latitudes, so that a dense part of the map gets narrow bands and the memory a band
// takes stays bounded wherever the points lie.
std::vector<double> band_limits(const std::vector<Segment>& segments, const ReportView& view,
                                std::int64_t bin_size, long band_points) {
  constexpr int BINS = 4096;
  const double lo = view.lat_lo, hi = view.lat_hi;
  const double bin = (hi - lo) / BINS;
  std::vector<std::int64_t> offsets;
  for (const Segment& s : segments) offsets.push_back(s.h.offset);
  std::sort(offsets.begin(), offsets.end());
  std::vector<double> density(BINS + 1, 0.0);  // points a bin, as differences
  for (const Segment& s : segments) {
    if (!(s.h.lat_hi >= lo && s.h.lat_lo <= hi && s.h.lon_hi >= view.lon_lo &&
          s.h.lon_lo <= view.lon_hi) ||
        !(bin > 0))
      continue;
    // Records need not lie in segment order, so a record's length is judged from the next larger
    // offset, or from the file's end for the last one.
    const auto next = std::upper_bound(offsets.begin(), offsets.end(), s.h.offset);
    const std::int64_t until = next == offsets.end() ? bin_size : *next;
    const double points =
        static_cast<double>(std::max<std::int64_t>(
            until - s.h.offset - static_cast<std::int64_t>(RECORD_HEAD_BYTES), 0)) /
        POINT_BYTES;
    const int b0 =
        std::clamp(static_cast<int>((std::max<double>(s.h.lat_lo, lo) - lo) / bin), 0, BINS - 1);
    const int b1 =
        std::clamp(static_cast<int>((std::min<double>(s.h.lat_hi, hi) - lo) / bin), 0, BINS - 1);
    const double share = points / (b1 - b0 + 1);
    // Only the ends of the range are marked: a share of 5 in bins 2 to 4 adds 5 at 2 and subtracts
    // 5 at 5, and the running sum restores it. The extra element takes b1 + 1 at the top bin.
    density[b0] += share;
    density[b1 + 1] -= share;
  }
  std::vector<double> cuts{lo};
  double running = 0, in_band = 0;
  // With 40 points a bin and band_points 100, the sum reaches 120 after the third bin and a cut
  // falls there. The last bin is not tried, since hi closes the list anyway.
  for (int b = 0; b + 1 < BINS; ++b) {
    running += density[b];
    in_band += running;
    if (in_band >= static_cast<double>(band_points)) {
      cuts.push_back(lo + bin * (b + 1));
      in_band = 0;
    }
  }
  cuts.push_back(hi);
  return cuts;
}

int thread_count() {
  // hardware_concurrency may return 0 when the number is unknown.
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MAX_THREADS);
}

}  // namespace

void find_contour_crossings(const std::string& base, const ReportView& view,
                            std::vector<Finding>& out, const std::function<void(double)>& progress,
                            long band_points) {
  const std::vector<Segment> segments = read_segments(base);
  PointFile points;
  open_or_fail(points, base, DatasetReader::Mode::text);
  const std::vector<double> cuts =
      band_limits(segments, view, points.reader().size(), std::max(band_points, 1L));
  const int bands = static_cast<int>(cuts.size()) - 1;
  std::vector<Meeting> found;
  for (int b = 0; b < bands; ++b) {
    const double y0 = cuts[b];
    const double y1 = cuts[b + 1];
    std::vector<Edge> edges;
    for (const Segment& s : segments) {
      // Both limits are included, so a segment touching a cut is read for both bands.
      if (!(s.h.lat_hi >= y0 && s.h.lat_lo <= y1 && s.h.lon_hi >= view.lon_lo &&
            s.h.lon_lo <= view.lon_hi))
        continue;
      const int n = points.record_at(s.h.offset, s.index);
      float px = 0, py = 0;
      bool have = false;
      for (int k = 0; k < n; ++k) {
        float lat = 0, lon = 0;
        points.next_point(lat, lon);
        // A NaN point breaks the line: no edge joins the points on either side of it.
        if (std::isnan(lat) || std::isnan(lon)) {
          have = false;
          continue;
        }
        // Edges are kept whole, not clipped, so a meeting gets the same coordinates from whichever
        // band computes it.
        if (have && std::max(py, lat) >= y0 && std::min(py, lat) <= y1 &&
            std::max(px, lon) >= view.lon_lo && std::min(px, lon) <= view.lon_hi) {
          edges.push_back({px, py, lon, lat, s.z, s.index});
        }
        px = lon;
        py = lat;
        have = true;
      }
    }
    const EdgeGrid grid(edges, y0, y1, view.lon_lo, view.lon_hi, view);
    const bool last = b + 1 == bands;  // its top edge belongs to it
    // The upper limit is left out except in the last band, so a meeting exactly on a cut is kept
    // once.
    const auto keep = [&](double y, double x) {
      return y >= y0 && (last ? y <= y1 : y < y1) && view.shows(y, x);
    };
    // No more threads than rows, so each has work: 10 rows on 4 threads split as 0-1, 2-4, 5-6 and
    // 7-9.
    const int threads = std::min(thread_count(), grid.rows());
    std::vector<std::vector<Meeting>> parts(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        grid.meetings(grid.rows() * t / threads, grid.rows() * (t + 1) / threads, keep,
                      parts[static_cast<std::size_t>(t)]);
      });
    }
    // The workers use edges, grid and parts by reference, so all must finish before parts is read
    // and the band's data goes away.
    for (std::thread& w : workers) w.join();
    for (const auto& p : parts) found.insert(found.end(), p.begin(), p.end());
    if (progress) progress(static_cast<double>(b + 1) / bands);
  }
  // A meeting at a vertex is found by the edges on either side of it.
  std::sort(found.begin(), found.end());
  // Exact comparison is enough for a shared vertex, because meet returns a touching end's own
  // coordinates; sorting has put equal meetings side by side.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (const Meeting& m : found)
    out.push_back(finding_at(FindingKind::crossing, m.lat, m.lon, m.a, m.za, m.b, m.zb));
}
