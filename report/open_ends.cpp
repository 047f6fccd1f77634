#include "report/open_ends.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>

#include "dataset/dataset_layout.h"
#include "host/cpu_cores.h"
#include "host/failure.h"
#include "host/phase_clock.h"
#include "host/saturating_cast.h"
#include "host/worker_threads.h"
#include "report/record_blocks.h"
#include "report/record_ends.h"
#include "report/segment_shapes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr double FACING_COS = 0.5;  // within 60 degrees

struct End {
  PixelPoint at;
  double lat, lon;
  float z;
  std::int32_t segment;
  std::int32_t line;  // its line's first segment: a tiled set cuts lines into pieces
  PixelPoint out;     // the way the line was heading as it stopped (unit, pixels)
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
  const double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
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
  // The loose ends in cells of side; within: the cells of a set of ends these are some
  // of, whose span of cells is taken, so that a search of these covers what it covers.
  EndCells(const std::vector<End>& ends, const std::vector<std::size_t>& loose, double side,
           const EndCells* within = nullptr)
      : side_(side), any_(!loose.empty()) {
    for (std::size_t i : loose) {
      const std::int64_t cx = cell(ends[i].at.x), cy = cell(ends[i].at.y);
      cells_[key(cx, cy)].push_back(i);
      x0_ = std::min(x0_, cx);
      x1_ = std::max(x1_, cx);
      y0_ = std::min(y0_, cy);
      y1_ = std::max(y1_, cy);
    }
    if (within != nullptr) {
      x0_ = within->x0_;
      x1_ = within->x1_;
      y0_ = within->y0_;
      y1_ = within->y1_;
    }
    // Which cells hold an end, as bits: most edges lie far from every loose end, and a
    // bit costs less to ask than the table.
    if (x0_ <= x1_ && x1_ - x0_ < MOST_BITS && y1_ - y0_ < MOST_BITS &&
        (x1_ - x0_ + 1) * (y1_ - y0_ + 1) <= MOST_BITS) {
      width_ = x1_ - x0_ + 1;
      held_.assign(static_cast<std::size_t>(width_ * (y1_ - y0_ + 1)), false);
      around_.assign(held_.size(), false);
      for (std::size_t i : loose) {
        const std::int64_t cx = cell(ends[i].at.x), cy = cell(ends[i].at.y);
        held_[bit(cx, cy)] = true;
        for (std::int64_t y = std::max(cy - 2, y0_); y <= std::min(cy + 2, y1_); ++y) {
          for (std::int64_t x = std::max(cx - 2, x0_); x <= std::min(cx + 2, x1_); ++x)
            around_[bit(x, y)] = true;
        }
      }
    }
  }
  // False when no loose end can lie within a side of an edge from p shorter than a side:
  // none within two cells of p's.
  bool maybe_near(const PixelPoint& p) const {
    if (held_.empty()) return true;
    const std::int64_t cx = cell(p.x), cy = cell(p.y);
    return cx >= x0_ && cx <= x1_ && cy >= y0_ && cy <= y1_ && around_[bit(cx, cy)];
  }
  double side() const { return side_; }
  // False when no loose end lies within a side of the box x0..x1, y0..y1 (pixels): none
  // within two cells of it.
  bool any_near(const std::array<double, 4>& box) const {
    const auto [x0, y0, x1, y1] = box;
    if (!any_) return false;
    if (held_.empty()) return true;
    // Not a number anywhere: the box says nothing.
    if (std::isnan(x0 + x1 + y0 + y1)) return true;
    const std::int64_t cx0 = std::max(cell(x0) - 2, x0_), cx1 = std::min(cell(x1) + 2, x1_);
    const std::int64_t cy0 = std::max(cell(y0) - 2, y0_), cy1 = std::min(cell(y1) + 2, y1_);
    if (cx0 > cx1 || cy0 > cy1) return false;
    if (cx1 - cx0 >= 1024 || cy1 - cy0 >= 1024) return true;
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        if (held_[bit(cx, cy)]) return true;
      }
    }
    return false;
  }
  // Each loose end in the cells the box x0..x1, y0..y1 (pixels) grown by a side reaches.
  template <typename F>
  void near(double x0, double y0, double x1, double y1, F&& f) const {
    const std::int64_t cx0 = std::max(cell(x0) - 1, x0_), cx1 = std::min(cell(x1) + 1, x1_);
    const std::int64_t cy0 = std::max(cell(y0) - 1, y0_), cy1 = std::min(cell(y1) + 1, y1_);
    // Each side first: saturated cells span up to 2^32, whose square overflows.
    if (cx0 > cx1 || cy0 > cy1 || cx1 - cx0 >= 4096 || cy1 - cy0 >= 4096 ||
        (cx1 - cx0 + 1) * (cy1 - cy0 + 1) > 4096)
      return;
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        if (!held_.empty() && !held_[bit(cx, cy)]) continue;
        const auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        for (std::size_t i : it->second) f(i);
      }
    }
  }

 private:
  static constexpr std::int64_t MOST_BITS = 1 << 24;
  // Saturated: a view of almost no extent makes the number too large to convert.
  std::int64_t cell(double v) const { return saturating_cast<std::int32_t>(std::floor(v / side_)); }
  std::size_t bit(std::int64_t cx, std::int64_t cy) const {
    return static_cast<std::size_t>((cy - y0_) * width_ + (cx - x0_));
  }
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
           static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
  }
  double side_;
  bool any_;  // any loose end at all
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
  // The cells that hold ends lie in x0_..x1_, y0_..y1_.
  std::int64_t x0_ = std::numeric_limits<std::int64_t>::max(),
               x1_ = std::numeric_limits<std::int64_t>::min();
  std::int64_t y0_ = std::numeric_limits<std::int64_t>::max(),
               y1_ = std::numeric_limits<std::int64_t>::min();
  std::int64_t width_ = 0;
  std::vector<bool> held_, around_;  // ends in the cell; within two cells of it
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

// The ends of every record walked from record to record: for a point file whose records
// lie elsewhere than its header says, and to meet its damage as the walk meets it.
void walk_record_ends(const Dataset& data, std::vector<RecordEnds>& records) {
  records.assign(data.segments().size(), RecordEnds{});
  std::size_t j = 0;  // the segment, numbered through every part
  for (int part = 0; part < data.parts(); ++part) {
    PointFile points;
    data.open_points(points, part);
    const int count = points.count();
    DatasetReader& in = points.reader();
    for (int k = 0; k < count; ++k, ++j) {
      RecordEnds& r = records[j];
      const std::int16_t n = r.count = points.next_record();
      if (n <= 0) continue;
      const int head = std::min<int>(n, 2);
      for (int q = 0; q < head; ++q) points.next_point(r.p[2 * q], r.p[2 * q + 1]);
      if (n > 4) skip_points(in, static_cast<std::size_t>(n - 4));
      const int tail = n - head - std::max(n - 4, 0);
      for (int q = 0; q < tail; ++q) points.next_point(r.p[4 + 2 * q], r.p[4 + 2 * q + 1]);
    }
  }
}

// The bits of a value, the same for equal values: zeros of either sign are one.
std::uint32_t place_bits(float v) { return v == 0 ? 0u : std::bit_cast<std::uint32_t>(v); }

// An end as the join by place needs it, 20 bytes: most ends are joined so, and only the
// rest become an End.
struct Place {
  float z, lat, lon;
  std::int32_t line;
  std::uint32_t end;  // twice its segment, plus one for the segment's last point
};

// Each segment's two ends but those that another segment of the same Z ends on exactly
// (the rest may still be joined within the tolerance: join_ends), and the edges beside
// them for the median.
std::vector<End> read_ends(const Dataset& data, const ReportView& view, EdgeSample& edges) {
  std::vector<RecordEnds> records;
  if (!read_record_ends(data, records)) walk_record_ends(data, records);
  std::vector<Place> places;
  places.reserve(2 * records.size());
  for (std::size_t at = 0; at < records.size(); ++at) {
    const std::int16_t n = records[at].count;
    if (n <= 0) continue;
    const std::array<float, 8>& p = records[at].p;
    const int head = std::min<int>(n, 2);
    const int tail = n - head - std::max(n - 4, 0);
    float lat0 = p[0], lon0 = p[1], lat1 = lat0, lon1 = lon0;
    if (n >= 2) {
      // The last point: the last read.
      const int last = n <= 2 ? 1 : (tail == 2 ? 3 : 2);
      lat1 = p[2 * last];
      lon1 = p[2 * last + 1];
      edges.add(dist(pixel(p[0], p[1], view), pixel(p[2], p[3], view)));
    }
    // Where a piece of a tiled set goes on in the next, its line has no end.
    const bool first_end = data.continues(at) < 0, last_end = data.continued_by(at) < 0;
    if (lat0 == lat1 && lon0 == lon1 && first_end && last_end) continue;
    const auto z = static_cast<float>(data.segments()[at].z);
    const std::int32_t line = data.line_start(at);
    const auto end = static_cast<std::uint32_t>(2 * at);
    if (first_end) places.push_back({z, lat0, lon0, line, end});
    if (last_end) places.push_back({z, lat1, lon1, line, end + 1});
  }
  // A tiled set's line cut into pieces that closes on itself has no ends either: its
  // first piece's first point is its last piece's last.
  if (data.tiled()) {
    std::vector<std::size_t> by_line(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) by_line[i] = i;
    std::stable_sort(by_line.begin(), by_line.end(), [&](std::size_t a, std::size_t b) {
      return places[a].line < places[b].line;
    });
    std::vector<bool> closed(places.size(), false);
    for (std::size_t k = 0; k + 1 < by_line.size(); ++k) {
      const Place& a = places[by_line[k]];
      const Place& b = places[by_line[k + 1]];
      if (a.line == b.line && a.end / 2 != b.end / 2 && a.lat == b.lat && a.lon == b.lon)
        closed[by_line[k]] = closed[by_line[k + 1]] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (!closed[i]) places[kept++] = places[i];
    }
    places.resize(kept);
  }
  // Most ends are where a contour was cut into segments: another segment of its Z ends on
  // the very same point. The places in a table, each slot the first end met there and
  // whether an end of another line is there too.
  std::size_t slots = 16;
  while (slots < places.size() + places.size() / 2) slots *= 2;
  constexpr std::uint32_t FREE = ~0u, SHARED = 1u << 31;
  std::vector<std::uint32_t> table(slots, FREE), slot_of(places.size(), FREE);
  const auto same = [&](std::size_t a, std::size_t b) {
    return places[a].z == places[b].z && places[a].lat == places[b].lat &&
           places[a].lon == places[b].lon;
  };
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& pl = places[i];
    if (!std::isfinite(pl.lat) || !std::isfinite(pl.lon)) continue;
    const std::uint64_t h = (std::uint64_t{place_bits(pl.z)} << 32 | place_bits(pl.lat)) *
                                0x9E3779B97F4A7C15ull ^
                            std::uint64_t{place_bits(pl.lon)} * 0xC2B2AE3D27D4EB4Full;
    std::size_t at = static_cast<std::size_t>(h >> 32) & (slots - 1);
    while (table[at] != FREE && !same(table[at] & ~SHARED, i)) at = (at + 1) & (slots - 1);
    if (table[at] == FREE) {
      table[at] = static_cast<std::uint32_t>(i);
    } else if (places[table[at] & ~SHARED].line != pl.line) {
      table[at] |= SHARED;
    }
    slot_of[i] = static_cast<std::uint32_t>(at);
  }
  // 0: not at a place; 1: at a place no other line ends on; 2: joined there.
  std::vector<std::uint8_t> kept(places.size(), 0);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (slot_of[i] != FREE) kept[i] = (table[slot_of[i]] & SHARED) != 0 ? 2 : 1;
  }
  std::size_t left = 0;
  for (std::uint8_t k : kept) left += k == 1 ? 1 : 0;
  std::vector<End> ends;
  ends.reserve(left);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (kept[i] != 1) continue;
    const Place& pl = places[i];
    const std::size_t at = pl.end / 2;
    const std::array<float, 8>& p = records[at].p;
    const int n = records[at].count;
    // The point before the end: the second, or the one before the last.
    const int before = pl.end % 2 == 0 ? 1 : n == 2 ? 0 : n == 3 ? 1 : 2;
    End e{};
    e.at = pixel(pl.lat, pl.lon, view);
    const PixelPoint from = pixel(p[2 * before], p[2 * before + 1], view);
    const double l = dist(from, e.at);
    e.out = l > 0 ? PixelPoint{(e.at.x - from.x) / l, (e.at.y - from.y) / l} : PixelPoint{0, 0};
    e.lat = pl.lat;
    e.lon = pl.lon;
    e.z = pl.z;
    e.segment = static_cast<std::int32_t>(at);
    e.line = pl.line;
    e.around.fill(INF);
    ends.push_back(e);
  }
  return ends;
}

// The ends that read_ends left joined by another's end of the same Z within the tolerance:
// one in the end's square of side tol or a square beside it, found among the ends sorted by
// Z and square.
void join_ends(std::vector<End>& ends, double tol) {
  if (!(tol > 0)) return;
  // Saturated, as EndCells' cells: a view of almost no extent gives numbers too large.
  const auto cell = [tol](double v) -> std::int64_t {
    return saturating_cast<std::int32_t>(std::floor(v / tol));
  };
  struct Square {
    float z;
    std::int64_t y, x;
    std::size_t end;
    auto key() const { return std::tuple(z, y, x); }
  };
  std::vector<Square> squares(ends.size());
  for (std::size_t i = 0; i < ends.size(); ++i)
    squares[i] = {ends[i].z, cell(ends[i].at.y), cell(ends[i].at.x), i};
  std::sort(squares.begin(), squares.end(),
            [](const Square& a, const Square& b) { return a.key() < b.key(); });
  for (End& e : ends) {
    const std::int64_t x = cell(e.at.x), y = cell(e.at.y);
    for (std::int64_t dy = -1; dy <= 1 && !e.joined; ++dy) {
      const Square from{e.z, y + dy, x - 1, 0};
      auto it = std::lower_bound(squares.begin(), squares.end(), from,
                                 [](const Square& a, const Square& b) { return a.key() < b.key(); });
      for (; it != squares.end() && it->z == e.z && it->y == y + dy && it->x <= x + 1; ++it) {
        const End& o = ends[it->end];
        if (o.line != e.line && dist(o.at, e.at) <= tol) e.joined = true;
      }
    }
  }
}

int sector_of(double dx, double dy) {
  const double a = std::atan2(dy, dx) + std::numbers::pi;
  return std::clamp(static_cast<int>(a / (2 * std::numbers::pi) * SECTORS), 0, SECTORS - 1);
}

// What the walk of the edges learns of one loose end.
struct Around {
  std::array<float, SECTORS> sector;  // pixels to the nearest other segment, by direction
  float beside = std::numeric_limits<float>::infinity();
  std::int32_t beside_segment = -1;
};

// The box of n > 0 points, as x0, y0, x1, y1: for a search of the cells it reaches, so the
// sign of a zero is of no account. Not a number where the first point's is, as a point at
// a time would take it.
std::array<double, 4> box_of(const PixelPoint* p, std::size_t n) {
  std::size_t i = 1;
#if defined(__SSE2__)
  if constexpr (sizeof(PixelPoint) == 2 * sizeof(double)) {
    if (n >= 8) {
      // x and y in the lanes of one register, four points at once in four of them: the
      // first point's NaN stays in the first, and a NaN elsewhere is never taken.
      const auto at = [p](std::size_t k) { return _mm_loadu_pd(&p[k].x); };
      __m128d lo[4] = {at(0), at(1), at(2), at(3)};
      __m128d hi[4] = {lo[0], lo[1], lo[2], lo[3]};
      for (i = 4; i + 4 <= n; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
          const __m128d v = at(i + k);
          lo[k] = _mm_min_pd(v, lo[k]);
          hi[k] = _mm_max_pd(v, hi[k]);
        }
      }
      for (std::size_t k = 1; k < 4; ++k) {
        lo[0] = _mm_min_pd(lo[k], lo[0]);
        hi[0] = _mm_max_pd(hi[k], hi[0]);
      }
      for (; i < n; ++i) {
        lo[0] = _mm_min_pd(at(i), lo[0]);
        hi[0] = _mm_max_pd(at(i), hi[0]);
      }
      return {_mm_cvtsd_f64(lo[0]), _mm_cvtsd_f64(_mm_unpackhi_pd(lo[0], lo[0])),
              _mm_cvtsd_f64(hi[0]), _mm_cvtsd_f64(_mm_unpackhi_pd(hi[0], hi[0]))};
    }
  }
#endif
  double x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
  for (; i < n; ++i) {
    x0 = std::min(x0, p[i].x);
    x1 = std::max(x1, p[i].x);
    y0 = std::min(y0, p[i].y);
    y1 = std::max(y1, p[i].y);
  }
  return {x0, y0, x1, y1};
}

constexpr std::size_t RUN_EDGES = 64;  // edges whose box is asked of at once
constexpr std::size_t CHUNKS_PER_THREAD = 8;
constexpr std::size_t POINTS_PER_WANT = DatasetReader::MIN_WANT / POINT_BYTES;
constexpr std::int64_t BYTES_PER_THREAD = 2 << 20;
// Bytes each thread reads through: the kernel copies the file into it, and every thread's
// stays in its own core's cache.
constexpr std::size_t READ_BUFFER = 256 << 10;

// The walk of the edges: every segment whole, for its shape, and each edge against the
// loose ends near it; with crossings, each record's points to its thread's reader of the
// lines too; with notes, each record's count and runs' spans for the meetings. The
// segments are taken in runs, in file order, by threads each with readers
// of their own, each run's findings kept apart and joined in order.
// loose: the ends to learn of, in cells; gate: every loose end, which says where the
// edges need no search. A line, and each run of its edges, is searched only where the
// box of its points has an end to learn of within two cells: none is found elsewhere.
void walk_edges(const Dataset& data, const ReportView& view, std::vector<End>& ends,
                const std::vector<std::size_t>& loose, const EndCells& gate, const EndCells& cells,
                double reach, double min_spike, unsigned wanted, std::vector<double>& lengths,
                std::vector<Finding>& out, WalkCrossings* crossings, RunNotes* notes,
                const std::function<void(double)>& progress) {
  const std::vector<DatasetSegment>& segments = data.segments();
  lengths.assign(segments.size(), 0.0);
  const bool shapes =
      has(wanted, FindingKind::spike) || has(wanted, FindingKind::self_intersection);
  std::vector<std::int32_t> slot(ends.size(), -1);  // each loose end's place in Around
  for (std::size_t k = 0; k < loose.size(); ++k) slot[loose[k]] = static_cast<std::int32_t>(k);
  const double to_x = 1.0 / view.lon_per_pixel, to_y = 1.0 / view.lat_per_pixel;
  std::vector<bool> measure(segments.size(), false);
  for (std::size_t m : loose) measure[static_cast<std::size_t>(ends[m].line)] = true;
  // Squares of edges surely shorter than a cell's side, their roots not taken: an edge
  // within a hair of the side goes the long way, which finds the same.
  const double short_edge = gate.side() * gate.side() * (1 - 1e-9);
  // A box holds its points' cells only where no point's pixels are NaN: with finite
  // scales a finite point's are not.
  const bool run_boxes = std::isfinite(to_x) && std::isfinite(to_y);

  const int threads = static_cast<int>(std::clamp<std::int64_t>(
      std::int64_t{host::usable_cores()}, 1, data.point_bytes() / BYTES_PER_THREAD + 1));
  const std::size_t runs =
      std::min(segments.size(), static_cast<std::size_t>(threads) * CHUNKS_PER_THREAD);
  std::vector<std::vector<Finding>> found(std::max<std::size_t>(runs, 1));
  std::vector<std::vector<Around>> seen(static_cast<std::size_t>(threads));
  if (notes != nullptr) notes->reset(segments.size(), runs);
  if (crossings != nullptr) {
    crossings->readers.clear();
    for (int t = 0; t < threads; ++t) crossings->readers.emplace_back(*crossings->lines, true);
  }
  std::atomic<std::size_t> next{0}, walked{0};
  // A damaged file met by any thread stops them all; the caller throws the one of the
  // lowest run.
  host::FirstFailure failure;

  host::run_on_threads(threads, [&](int t) {
    std::vector<Around>& near = seen[static_cast<std::size_t>(t)];
    Around none{};
    none.sector.fill(std::numeric_limits<float>::infinity());
    near.assign(loose.size(), none);
    DatasetPoints files(data);
    // Room for a line's points and its distinct points (no point twice in a row), grown
    // only: what a line leaves in them is written over before it is read.
    std::vector<PixelPoint> line_room, distinct_room;
    std::vector<ShapeFault> faults;
    ShapeScratch scratch;  // freed with the walk: the threads outlive it
    RunSpans spans;
    BundleReader* const lines =
        crossings != nullptr ? &crossings->readers[static_cast<std::size_t>(t)] : nullptr;
    std::size_t r = 0;
    try {
      for (r = next++; r < runs; r = next++) {
        const std::size_t from = segments.size() * r / runs, to = segments.size() * (r + 1) / runs;
        for (std::size_t js = from; js < to; ++js) {
          const DatasetSegment& seg = segments[js];
          const auto j = static_cast<std::int32_t>(js);
          // A tiled set's line is walked whole from its first piece.
          if (data.continues(js) >= 0) continue;
          std::size_t kept = 0, told = 0;  // points of the line and distinct points
          // The last point kept: one equal to it is not a distinct point.
          PixelPoint last{std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::quiet_NaN()};
#if defined(__SSE2__)
          // The box of the kept points as they are made (x, y in the lanes), where every
          // point went through the loop below and the scales are finite, so that no
          // point's pixels are NaN: the same cells as the distinct points' box.
          __m128d box_lo = _mm_set1_pd(INF), box_hi = _mm_set1_pd(-INF);
          bool boxed = run_boxes;
#endif
          for (std::int32_t s = j; s >= 0; s = data.continued_by(static_cast<std::size_t>(s))) {
            const DatasetSegment& piece = segments[static_cast<std::size_t>(s)];
            PointFile& points = files.of(piece);
            points.reader().limit_buffer(READ_BUFFER);
            const int count = points.record_at(piece.h.offset, s);
            const int n = std::max(0, count);
            const bool spanned = notes != nullptr && RunSpans::needs_points(count);
            if (spanned) spans.start(count);
            const bool crossed = lines != nullptr && lines->start(piece, s);
            const bool joined = kept > 0;
            // Points not finite are left out: each is written, and kept only if finite.
            if (line_room.size() < kept + static_cast<std::size_t>(n))
              line_room.resize(kept + static_cast<std::size_t>(n));
            if (distinct_room.size() < told + static_cast<std::size_t>(n))
              distinct_room.resize(told + static_cast<std::size_t>(n));
            PixelPoint* const put = line_room.data();
            PixelPoint* const tell = distinct_room.data();
            const auto keep = [&](const PixelPoint& p, bool finite) {
              put[kept] = p;
              kept += finite ? 1 : 0;
              tell[told] = p;
              told += finite && !(p.x == last.x && p.y == last.y) ? 1 : 0;
              if (finite) last = p;
            };
            // A piece starts on the point the one before it ends on.
            const auto first = [&](float lat, float lon) {
              const PixelPoint p{lon * to_x, lat * to_y};
              if (!std::isfinite(lat) || !std::isfinite(lon)) return;
              if (joined && put[kept - 1].x == p.x && put[kept - 1].y == p.y) return;
              keep(p, true);
            };
            DatasetReader& in = points.reader();
#if defined(__SSE2__)
            // The point before, as the file holds it (twice) and as made.
            __m128i before_bits = _mm_setzero_si128();
            __m128d before = _mm_setzero_pd();
#endif
            int m = 0;
            for (; m < n;) {
              const int want = std::min<int>(n - m, static_cast<int>(POINTS_PER_WANT));
              const std::size_t bytes = static_cast<std::size_t>(want) * POINT_BYTES;
              if (!in.want(bytes)) break;  // the file shrank: the reader's message below
              const std::uint8_t* q = in.data();
              if (crossed) lines->points(q, static_cast<std::size_t>(want));
              if (spanned) spans.add(q, m, want);
              int k = 0;
              if (m == 0) {
                first(load_f32le(q + POINT_LAT), load_f32le(q + POINT_LON));
                k = 1;
                q += POINT_BYTES;
              }
#if defined(__SSE2__)
              if constexpr (std::endian::native == std::endian::little && POINT_LAT == 0 &&
                            POINT_LON == 4 && sizeof(PixelPoint) == 2 * sizeof(double)) {
                // As keep does, a point in one register: both floats widened at once and
                // scaled by to_x, to_y in their lanes, the same products.
                const __m128d scale = _mm_set_pd(to_y, to_x);
                __m128d held = _mm_set_pd(last.y, last.x);
                // The piece's first point, kept by first(); a NaN lane changes nothing.
                box_lo = _mm_min_pd(held, box_lo);
                box_hi = _mm_max_pd(held, box_hi);
                const auto made = [scale](__m128i lat_lon) {
                  const __m128d both = _mm_cvtps_pd(_mm_castsi128_ps(lat_lon));
                  return _mm_mul_pd(_mm_shuffle_pd(both, both, 1), scale);
                };
                const auto same = [](__m128d a, __m128d b) {
                  return _mm_movemask_pd(_mm_cmpeq_pd(a, b)) == 3;
                };
                const __m128i exponent = _mm_set1_epi32(0x7f800000);
                if (m == 0) {
                  before_bits = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.data()));
                  before = made(before_bits);
                  before_bits = _mm_unpacklo_epi64(before_bits, before_bits);
                }
                // Two points at a time where both are finite (no exponent all ones): each
                // kept, the second distinct unless it is the first again; else one.
                while (k < want) {
                  if (k + 2 <= want) {
                    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                    const __m128i ones = _mm_cmpeq_epi32(_mm_and_si128(two, exponent), exponent);
                    if (_mm_movemask_epi8(ones) == 0 &&
                        _mm_movemask_epi8(_mm_cmpeq_epi32(two, before_bits)) == 0xFFFF) {
                      // Both the point before again, to the bit: kept as it was, not
                      // distinct (it is the last kept).
                      _mm_storeu_pd(&put[kept].x, before);
                      _mm_storeu_pd(&put[kept + 1].x, before);
                      kept += 2;
                      k += 2;
                      q += 2 * POINT_BYTES;
                      continue;
                    }
                    if (_mm_movemask_epi8(ones) == 0) {
                      const __m128d a = made(two), b = made(_mm_unpackhi_epi64(two, two));
                      box_lo = _mm_min_pd(_mm_min_pd(a, b), box_lo);
                      box_hi = _mm_max_pd(_mm_max_pd(a, b), box_hi);
                      _mm_storeu_pd(&put[kept].x, a);
                      _mm_storeu_pd(&put[kept + 1].x, b);
                      kept += 2;
                      _mm_storeu_pd(&tell[told].x, a);
                      told += same(a, held) ? 0 : 1;
                      _mm_storeu_pd(&tell[told].x, b);
                      told += same(b, a) ? 0 : 1;
                      held = b;
                      before = b;
                      before_bits = _mm_unpackhi_epi64(two, two);
                      k += 2;
                      q += 2 * POINT_BYTES;
                      continue;
                    }
                  }
                  std::uint64_t bits;
                  std::memcpy(&bits, q, sizeof bits);
                  const bool finite =
                      (~bits & 0x7f800000u) != 0 && (~bits & 0x7f80000000000000u) != 0;
                  const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
                  const __m128d p = made(one);
                  _mm_storeu_pd(&put[kept].x, p);
                  kept += finite ? 1 : 0;
                  _mm_storeu_pd(&tell[told].x, p);
                  told += finite && !same(p, held) ? 1 : 0;
                  if (finite) held = p;
                  box_lo = _mm_min_pd(held, box_lo);
                  box_hi = _mm_max_pd(held, box_hi);
                  before = p;
                  before_bits = _mm_unpacklo_epi64(one, one);
                  ++k;
                  q += POINT_BYTES;
                }
                last = {_mm_cvtsd_f64(held), _mm_cvtsd_f64(_mm_unpackhi_pd(held, held))};
              }
#endif
              for (; k < want; ++k, q += POINT_BYTES) {
#if defined(__SSE2__)
                boxed = false;
#endif
                const float lat = load_f32le(q + POINT_LAT), lon = load_f32le(q + POINT_LON);
                keep({lon * to_x, lat * to_y}, std::isfinite(lat) && std::isfinite(lon));
              }
              in.consume(bytes);
              m += want;
            }
            if (notes != nullptr && m == n)
              notes->note(r, static_cast<std::size_t>(s), count, spanned ? &spans : nullptr);
            for (; m < n; ++m) {
#if defined(__SSE2__)
              boxed = false;
#endif
              float lat = 0, lon = 0;
              points.next_point(lat, lon);
              if (m == 0) {
                first(lat, lon);
              } else {
                keep({lon * to_x, lat * to_y}, std::isfinite(lat) && std::isfinite(lon));
              }
            }
          }
          const std::span<const PixelPoint> line(line_room.data(), kept);
          const std::span<const PixelPoint> distinct(distinct_room.data(), told);
          if (line.empty()) continue;
          const auto z = static_cast<float>(seg.z);
          // The length is asked for only of a line with a loose end.
          const bool measured = measure[js];
          // No end that is asked of near the line's box: none that a search from any of
          // its edges would find (the gate only spares searches). The distinct points
          // are the line's points.
          std::array<double, 4> box;
#if defined(__SSE2__)
          if (boxed) {
            box = {_mm_cvtsd_f64(box_lo), _mm_cvtsd_f64(_mm_unpackhi_pd(box_lo, box_lo)),
                   _mm_cvtsd_f64(box_hi), _mm_cvtsd_f64(_mm_unpackhi_pd(box_hi, box_hi))};
          } else
#endif
            box = box_of(distinct.data(), distinct.size());
          const bool near_ends = cells.any_near(box);
          double length = 0;
          const std::size_t edges = line.size() - 1;
          for (std::size_t r0 = 0; r0 < edges && (near_ends || measured); r0 += RUN_EDGES) {
            const std::size_t r1 = std::min(edges, r0 + RUN_EDGES);
            // Nor near the box of a run of edges: none near the run's edges.
            const bool search =
                near_ends && (!run_boxes || cells.any_near(box_of(&line[r0], r1 - r0 + 1)));
            if (!search && !measured) continue;
            for (std::size_t i = r0; i < r1; ++i) {
              const PixelPoint &a = line[i], &b = line[i + 1];
              const double ex = b.x - a.x, ey = b.y - a.y, e2 = ex * ex + ey * ey;
              if (measured) length += std::sqrt(e2);
              if (!search || (e2 < short_edge && !gate.maybe_near(a))) continue;
              cells.near(
                  std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                  [&](std::size_t m) {
                    const End& e = ends[m];
                    if (e.line == j) return;
                    Around& at = near[static_cast<std::size_t>(slot[m])];
                    const double dx = b.x - a.x, dy = b.y - a.y;
                    const double l2 = dx * dx + dy * dy;
                    double u = l2 > 0 ? ((e.at.x - a.x) * dx + (e.at.y - a.y) * dy) / l2 : 0;
                    u = std::clamp(u, 0.0, 1.0);
                    const PixelPoint c{a.x + u * dx, a.y + u * dy};
                    const double d = dist(c, e.at);
                    if (d > reach) return;
                    for (const PixelPoint& q : {c, a, b}) {
                      const double dq = dist(q, e.at);
                      if (dq > reach || !(dq > 0)) continue;
                      float& sector = at.sector[static_cast<std::size_t>(
                          sector_of(q.x - e.at.x, q.y - e.at.y))];
                      sector = std::min(sector, static_cast<float>(dq));
                    }
                    // Beside a line of its Z: nearest to a point that is not that line's end.
                    const bool at_end =
                        dist(c, line.front()) < 2 * d + 1 || dist(c, line.back()) < 2 * d + 1;
                    if (z == e.z && !at_end && d < at.beside) {
                      at.beside = static_cast<float>(d);
                      at.beside_segment = j;
                    }
                  });
            }
          }
          lengths[js] = length;
          if (!shapes || line.size() < 3) continue;
          faults.clear();
          find_distinct_shape_faults(distinct, min_spike, faults, scratch);
          for (const ShapeFault& f : faults) {
            const FindingKind kind = f.spike ? FindingKind::spike : FindingKind::self_intersection;
            if (!has(wanted, kind)) continue;
            const double lat = f.at.y * view.lat_per_pixel, lon = f.at.x * view.lon_per_pixel;
            if (!view.shows(lat, lon)) continue;
            Finding x = finding_at(kind, lat, lon, j, z);
            if (f.spike) {
              x.size = static_cast<float>(f.size);
              x.has_size = true;
            }
            found[r].push_back(x);
          }
        }
        const std::size_t done = ++walked;
        if (t == 0 && progress) progress(static_cast<double>(done) / static_cast<double>(runs));
      }
    } catch (const host::Failure& f) {
      next = runs;
      failure.keep(static_cast<std::int64_t>(r), f);
    }
  });
  failure.rethrow();
  for (const auto& run : found) out.insert(out.end(), run.begin(), run.end());
  for (std::size_t k = 0; k < loose.size(); ++k) {
    End& e = ends[loose[k]];
    for (const std::vector<Around>& near : seen) {
      if (near.empty()) continue;
      const Around& at = near[k];
      for (int q = 0; q < SECTORS; ++q) {
        const auto sq = static_cast<std::size_t>(q);
        e.around[sq] = std::min<double>(e.around[sq], at.sector[sq]);
      }
      // The nearest, and of equals the lowest segment: the same whatever the threads.
      if (at.beside < e.beside || (at.beside == e.beside && at.beside_segment >= 0 &&
                                   at.beside_segment < e.beside_segment)) {
        e.beside = at.beside;
        e.beside_segment = at.beside_segment;
      }
    }
  }
}

}  // namespace

std::vector<LooseEnd> check_segments(const Dataset& data, const ReportView& view,
                                     const std::optional<DataOutline>& outline,
                                     const EndTolerances& tol, const unsigned wanted,
                                     std::vector<Finding>& out, WalkCrossings* crossings,
                                     const std::function<void(double)>& progress,
                                     RunNotes* runs) {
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
    if (outline) {
      e.on_outline = outline->distance(e.at) <= tol.edge + outline->cell_pixels();
    } else {
      // Without an outline the dataset's box is the one edge known for sure.
      const DatasetExtent& box = data.extent();
      const double dy = tol.edge * view.lat_per_pixel, dx = tol.edge * view.lon_per_pixel;
      e.on_outline = std::fabs(e.lat - box.minlat) <= dy || std::fabs(e.lat - box.maxlat) <= dy ||
                     std::fabs(e.lon - box.minlon) <= dx || std::fabs(e.lon - box.maxlon) <= dx;
    }
  }
  const EndCells cells(ends, loose, reach);
  // The walk learns what lies around the loose ends that may be reported: those in the
  // view and off the outline (the others are only partners, by their places).
  std::vector<std::size_t> asked;
  for (std::size_t i : loose) {
    if (!ends[i].on_outline && view.shows(ends[i].lat, ends[i].lon)) asked.push_back(i);
  }
  const EndCells asked_cells(ends, asked, reach, &cells);
  host::phases::mark("segments' ends");
  std::vector<double> lengths;
  walk_edges(data, view, ends, asked, cells, asked_cells, reach, std::max(SPIKE_EDGES * unit, 0.5),
             wanted, lengths, out, crossings, runs, progress);

  std::vector<bool> told(ends.size(), false);  // reported, or the partner of one reported
  for (std::size_t i : loose) {
    const End& e = ends[i];
    if (e.on_outline || told[i] || !view.shows(e.lat, e.lon)) continue;
    bool rim_near = false;
    int same_near = 0;  // other loose ends of its Z within the rim's reach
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
      if (d <= rim) ++same_near;
      // Its own other end partners it across a gap of a segment that bends back to it
      // (a ring cut open), not along a short straight one.
      if (o.line == e.line && !(lengths[static_cast<std::size_t>(e.line)] > 2 * d)) return;
      if (d < partner_d) {
        partner_d = d;
        partner = m;
      }
    });
    // Where the outline is known, it says where the data stop, exactly. Without it, a
    // gap has two ends; three or more of one level together are a level wandering in and
    // out of a hole.
    if ((rim_near || same_near >= 2) && !outline) continue;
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
    // A gap's ends face each other across it, each line heading for the other end.
    const auto facing = [&](const End& a, const End& b) {
      const double d = dist(a.at, b.at);
      if (!(d > 0)) return true;
      const double ux = (b.at.x - a.at.x) / d, uy = (b.at.y - a.at.y) / d;
      return a.out.x * ux + a.out.y * uy >= FACING_COS &&
             -(b.out.x * ux + b.out.y * uy) >= FACING_COS;
    };
    const bool paired =
        partner_d <= gap && !ends[partner].on_outline && (outline || facing(e, ends[partner]));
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
