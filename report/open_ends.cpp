#include "report/open_ends.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <unordered_map>

#include "dataset/dataset_layout.h"
#include "host/saturating_cast.h"
#include "report/segment_shapes.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr int SECTORS = 8;
// Reaches, in the dataset's median edge, kept between pixels of the view.
struct Reach {
  double edges, least, most;
  double in(double unit) const { return std::clamp(edges * unit, least, most); }
};
constexpr Reach GAP{14, 8, 40};      // an end to its partner
constexpr Reach AROUND{12, 10, 40};  // contours on every side
constexpr Reach RIM{8, 6, 30};       // other levels stopping too
constexpr Reach BESIDE{4, 2.5, 6};   // a line of its Z beside it
constexpr std::size_t EDGE_SAMPLE = 1 << 15;

struct End {
  PixelPoint at;
  double lat, lon;
  float z;
  std::int32_t segment;
  bool joined = false, on_outline = false;
  // From the walk of the edges.
  std::array<double, SECTORS> around{};  // pixels to the nearest other segment, by direction
  double beside = INF;                   // pixels to a line of its Z, not at that line's end
  std::int32_t beside_segment = -1;
};

bool has(unsigned wanted, FindingKind k) {
  return (wanted >> static_cast<unsigned>(k) & 1u) != 0;
}

PixelPoint pixel(double lat, double lon, const ReportView& view) {
  return {lon / view.lon_per_pixel, lat / view.lat_per_pixel};
}

double dist(const PixelPoint& a, const PixelPoint& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Every n-th edge length, n doubling as the sample fills: the median edge of the dataset
// in bounded memory.
class EdgeSample {
 public:
  void add(double v) {
    if (seen_++ % stride_ != 0) return;
    values_.push_back(v);
    if (values_.size() < EDGE_SAMPLE) return;
    for (std::size_t i = 0; i < values_.size() / 2; ++i) values_[i] = values_[2 * i];
    values_.resize(values_.size() / 2);
    stride_ *= 2;
  }
  double median() {
    if (values_.empty()) return 0;
    auto mid = values_.begin() + static_cast<std::ptrdiff_t>(values_.size() / 2);
    std::nth_element(values_.begin(), mid, values_.end());
    return *mid;
  }

 private:
  std::vector<double> values_;
  std::size_t seen_ = 0, stride_ = 1;
};

// Loose ends in square cells of a reach's side.
class EndCells {
 public:
  EndCells(const std::vector<End>& ends, const std::vector<std::size_t>& loose, double side)
      : ends_(ends), side_(side) {
    for (std::size_t i : loose) cells_[key(cell(ends[i].at.x), cell(ends[i].at.y))].push_back(i);
  }
  // Each loose end in the cells the box x0..x1, y0..y1 (pixels) grown by a side reaches.
  template <typename F>
  void near(double x0, double y0, double x1, double y1, F&& f) const {
    const std::int64_t cx0 = cell(x0) - 1, cx1 = cell(x1) + 1;
    const std::int64_t cy0 = cell(y0) - 1, cy1 = cell(y1) + 1;
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > 4096) return;
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        const auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        for (std::size_t i : it->second) f(i);
      }
    }
  }

 private:
  // Saturated: a view of almost no extent makes the number too large to convert.
  std::int64_t cell(double v) const { return saturating_cast<std::int32_t>(std::floor(v / side_)); }
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
           static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
  }
  const std::vector<End>& ends_;
  double side_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

// Reads past n points of the current record rather than seeking: the records follow each
// other, and a seek would start the buffer small again each time.
void skip_points(DatasetReader& in, std::size_t n) {
  for (std::size_t skip = POINT_BYTES * n; skip > 0;) {
    const std::size_t step = std::min(skip, DatasetReader::MIN_WANT);
    in.want(step);
    in.consume(step);
    skip -= step;
  }
}

// The first walk: each segment's two ends, and the edges beside them for the median.
std::vector<End> read_ends(const Dataset& data, const ReportView& view, EdgeSample& edges) {
  std::vector<End> ends;
  int j = -1;  // the segment, numbered through every part
  for (int part = 0; part < data.parts(); ++part) {
    PointFile points;
    data.open_points(points, part);
    const int count = points.count();
    DatasetReader& in = points.reader();
    for (int k = 0; k < count; ++k) {
      ++j;
      const std::int16_t n = points.next_record();
      const std::int32_t z = data.segments()[static_cast<std::size_t>(j)].z;
      if (n <= 0) continue;
      std::array<float, 8> p{};  // lat, lon of the first two and the last two points
      const int head = std::min<int>(n, 2);
      for (int q = 0; q < head; ++q) points.next_point(p[2 * q], p[2 * q + 1]);
      if (n > 4) skip_points(in, static_cast<std::size_t>(n - 4));
      const int tail = n - head - std::max(n - 4, 0);
      for (int q = 0; q < tail; ++q) points.next_point(p[4 + 2 * q], p[4 + 2 * q + 1]);
      float lat0 = p[0], lon0 = p[1], lat1 = lat0, lon1 = lon0;
      if (n >= 2) {
        // The last point: the last read.
        const int last = n <= 2 ? 1 : (tail == 2 ? 3 : 2);
        lat1 = p[2 * last];
        lon1 = p[2 * last + 1];
        edges.add(dist(pixel(p[0], p[1], view), pixel(p[2], p[3], view)));
      }
      if (lat0 == lat1 && lon0 == lon1) continue;
      for (const auto& [la, lo] : {std::pair{lat0, lon0}, std::pair{lat1, lon1}}) {
        End e{};
        e.at = pixel(la, lo, view);
        e.lat = la;
        e.lon = lo;
        e.z = static_cast<float>(z);
        e.segment = j;
        e.around.fill(INF);
        ends.push_back(e);
      }
    }
  }
  return ends;
}

// Most ends are where a contour was cut into segments: another segment of its Z ends on
// the very same point. The rest are joined by another's end within the tolerance.
void join_ends(std::vector<End>& ends, double tol) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (std::isfinite(ends[i].lat) && std::isfinite(ends[i].lon)) order.push_back(i);
  }
  const auto place = [&ends](std::size_t i) {
    return std::tuple(ends[i].z, ends[i].lat, ends[i].lon);
  };
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
  for (std::size_t k = 0; k < order.size();) {
    std::size_t e = k + 1;
    while (e < order.size() && place(order[e]) == place(order[k])) ++e;
    for (std::size_t i = k; i < e; ++i) {
      for (std::size_t m = k; m < e && !ends[order[i]].joined; ++m)
        ends[order[i]].joined = ends[order[m]].segment != ends[order[i]].segment;
    }
    k = e;
  }
  if (!(tol > 0)) return;
  std::vector<std::size_t> rest;
  for (std::size_t i : order) {
    if (!ends[i].joined) rest.push_back(i);
  }
  const EndCells cells(ends, rest, tol);
  for (std::size_t i : rest) {
    End& e = ends[i];
    cells.near(e.at.x, e.at.y, e.at.x, e.at.y, [&](std::size_t m) {
      const End& o = ends[m];
      if (o.segment != e.segment && o.z == e.z && dist(o.at, e.at) <= tol) e.joined = true;
    });
  }
}

int sector_of(double dx, double dy) {
  const double a = std::atan2(dy, dx) + std::numbers::pi;
  return std::clamp(static_cast<int>(a / (2 * std::numbers::pi) * SECTORS), 0, SECTORS - 1);
}

// The second walk: every segment whole, for its shape, and each edge against the loose
// ends near it.
void walk_edges(const Dataset& data, const ReportView& view, std::vector<End>& ends,
                const EndCells& cells, double reach, double min_spike, unsigned wanted,
                std::vector<double>& lengths, std::vector<Finding>& out) {
  lengths.assign(data.segments().size(), 0.0);
  std::vector<PixelPoint> line;
  std::vector<ShapeFault> faults;
  const bool shapes =
      has(wanted, FindingKind::spike) || has(wanted, FindingKind::self_intersection);
  int j = -1;  // the segment, numbered through every part
  for (int part = 0; part < data.parts(); ++part) {
    PointFile points;
    data.open_points(points, part);
    const int count = points.count();
    for (int k = 0; k < count; ++k) {
      ++j;
      const std::int16_t n = points.next_record();
      const std::int32_t zi = data.segments()[static_cast<std::size_t>(j)].z;
      line.clear();
      for (int m = 0; m < n; ++m) {
        float lat = 0, lon = 0;
        points.next_point(lat, lon);
        if (std::isfinite(lat) && std::isfinite(lon)) line.push_back(pixel(lat, lon, view));
      }
      if (line.empty()) continue;
      const auto z = static_cast<float>(zi);
      double length = 0;
      for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const PixelPoint &a = line[i], &b = line[i + 1];
        length += dist(a, b);
        cells.near(
            std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
            [&](std::size_t m) {
              End& e = ends[m];
              if (e.segment == j) return;
              const double dx = b.x - a.x, dy = b.y - a.y;
              const double l2 = dx * dx + dy * dy;
              double t = l2 > 0 ? ((e.at.x - a.x) * dx + (e.at.y - a.y) * dy) / l2 : 0;
              t = std::clamp(t, 0.0, 1.0);
              const PixelPoint c{a.x + t * dx, a.y + t * dy};
              const double d = dist(c, e.at);
              if (d > reach) return;
              for (const PixelPoint& q : {c, a, b}) {
                const double dq = dist(q, e.at);
                if (dq > reach || !(dq > 0)) continue;
                double& to =
                    e.around[static_cast<std::size_t>(sector_of(q.x - e.at.x, q.y - e.at.y))];
                to = std::min(to, dq);
              }
              // Beside a line of its Z: nearest to a point that is not that line's end.
              const bool at_end =
                  dist(c, line.front()) < 2 * d + 1 || dist(c, line.back()) < 2 * d + 1;
              if (z == e.z && !at_end && d < e.beside) {
                e.beside = d;
                e.beside_segment = j;
              }
            });
      }
      lengths[static_cast<std::size_t>(j)] = length;
      if (shapes && line.size() >= 3) {
        faults.clear();
        find_shape_faults(line, min_spike, faults);
        for (const ShapeFault& s : faults) {
          const FindingKind kind = s.spike ? FindingKind::spike : FindingKind::self_intersection;
          if (!has(wanted, kind)) continue;
          const double lat = s.at.y * view.lat_per_pixel, lon = s.at.x * view.lon_per_pixel;
          if (!view.shows(lat, lon)) continue;
          Finding f = finding_at(kind, lat, lon, j, z);
          if (s.spike) {
            f.size = static_cast<float>(s.size);
            f.has_size = true;
          }
          out.push_back(f);
        }
      }
    }
  }
}

}  // namespace

std::vector<LooseEnd> check_segments(const Dataset& data, const ReportView& view,
                                     const std::optional<DataOutline>& outline,
                                     const EndTolerances& tol, const unsigned wanted,
                                     std::vector<Finding>& out) {
  EdgeSample sample;
  std::vector<End> ends = read_ends(data, view, sample);
  join_ends(ends, tol.join);
  const double unit = std::max(sample.median(), 1e-3);
  const double gap = GAP.in(unit), around = AROUND.in(unit), rim = RIM.in(unit);
  const double beside = BESIDE.in(unit);
  const double reach = std::max({gap, around, rim, beside});
  std::vector<std::size_t> loose;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    End& e = ends[i];
    if (e.joined || !std::isfinite(e.at.x) || !std::isfinite(e.at.y)) continue;
    loose.push_back(i);
    if (outline && outline->distance(e.at) <= tol.edge + outline->cell_pixels())
      e.on_outline = true;
  }
  const EndCells cells(ends, loose, reach);
  std::vector<double> lengths;
  walk_edges(data, view, ends, cells, reach, std::max(SPIKE_EDGES * unit, 0.5), wanted, lengths,
             out);

  std::vector<bool> told(ends.size(), false);  // reported, or the partner of one reported
  for (std::size_t i : loose) {
    const End& e = ends[i];
    if (e.on_outline || told[i] || !view.shows(e.lat, e.lon)) continue;
    bool rim_near = false;
    double partner_d = INF;
    std::size_t partner = 0;
    cells.near(e.at.x, e.at.y, e.at.x, e.at.y, [&](std::size_t m) {
      if (m == i) return;
      const End& o = ends[m];
      const double d = dist(o.at, e.at);
      if (o.z != e.z) {
        rim_near = rim_near || d <= rim;
        return;
      }
      // Its own other end partners it across a gap of a segment that bends back to it
      // (a ring cut open), not along a short straight one.
      if (o.segment == e.segment && !(lengths[static_cast<std::size_t>(e.segment)] > 2 * d)) return;
      if (d < partner_d) {
        partner_d = d;
        partner = m;
      }
    });
    // Where the outline is known, it says where the data stop, exactly.
    if (rim_near && !outline) continue;
    if (e.beside <= beside) {
      if (!has(wanted, FindingKind::duplicate)) continue;
      Finding f =
          finding_at(FindingKind::duplicate, e.lat, e.lon, e.segment, e.z, e.beside_segment, e.z);
      f.size = static_cast<float>(e.beside);
      f.has_size = true;
      out.push_back(f);
      continue;
    }
    const bool surrounded =
        std::all_of(e.around.begin(), e.around.end(), [around](double d) { return d <= around; });
    const bool paired = partner_d <= gap && !ends[partner].on_outline;
    if (!(outline || paired || surrounded) || !has(wanted, FindingKind::open_end)) continue;
    Finding f = finding_at(FindingKind::open_end, e.lat, e.lon, e.segment, e.z);
    if (partner_d <= std::max(gap, around)) {
      const End& p = ends[partner];
      f.segment_b = p.segment;
      f.z_b = p.z;
      f.has_z_b = true;
      f.size = static_cast<float>(partner_d);
      f.has_size = true;
      f.has_partner = true;
      f.partner_lat = p.lat;
      f.partner_lon = p.lon;
      told[partner] = true;
    }
    told[i] = true;
    out.push_back(f);
  }
  std::vector<LooseEnd> result;
  result.reserve(loose.size());
  for (std::size_t i : loose) result.push_back({ends[i].at, ends[i].z, ends[i].on_outline});
  return result;
}
