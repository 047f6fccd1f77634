#include "report/meeting_candidates.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "dataset/dataset.h"
#include "dataset/dataset_files.h"
#include "dataset/dataset_layout.h"
#include "dataset/dataset_open.h"
#include "host/cpu_cores.h"
#include "host/failure.h"
#include "host/text_encoding.h"
#include "host/worker_threads.h"
#include "report/band_reads.h"
#include "report/lone_runs.h"
#include "report/record_blocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int MAX_THREADS = 16;  // a band's points and pieces take 1-2 MB a thread
constexpr std::int64_t BYTES_PER_THREAD = 64 << 10;
constexpr long LEAST_BAND_POINTS = 8192;  // in a band made smaller to give threads bands
constexpr int PIECE_EDGES = 32;  // most edges in a piece
constexpr float BIG = std::numeric_limits<float>::max();  // a point beyond is not on the map
constexpr std::uint8_t ALL_SIDES = 0x1e;  // a point within the band's four limits
constexpr std::size_t MOST_POINTS = INT16_MAX;  // in a record

struct Segment {
  SegmentHeader h;
  float z;
  std::int32_t part;  // the point file that holds its record
  double points;      // in its record, judged from the offsets
};

// As the point file holds them.
struct Point {
  float y, x;  // latitude, longitude
};
static_assert(sizeof(Point) == POINT_BYTES && POINT_LAT == 0 && POINT_LON == sizeof(float));

// A box in floats that holds what a box in doubles holds: its lower limits the first
// floats at or above the double ones, its upper the last at or below, so that a float
// compared with them gives what it gives compared with the doubles.
struct FloatBox {
  float y0, y1, x0, x1;

  static FloatBox within(double y0, double y1, double x0, double x1) {
    return {at_least(y0), at_most(y1), at_least(x0), at_most(x1)};
  }
  // The box in floats that holds the one in doubles.
  static FloatBox around(double y0, double y1, double x0, double x1) {
    return {at_most(y0), at_least(y1), at_most(x0), at_least(x1)};
  }

 private:
  static constexpr float INF = std::numeric_limits<float>::infinity();
  static float at_least(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > BIG) return INF;
    if (v < -BIG) return -BIG;
    const auto f = static_cast<float>(v);
    return static_cast<double>(f) < v ? std::nextafter(f, INF) : f;
  }
  static float at_most(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > BIG) return BIG;
    if (v < -BIG) return -INF;
    const auto f = static_cast<float>(v);
    return static_cast<double>(f) > v ? std::nextafter(f, -INF) : f;
  }
};

// What cuts a read's edges into pieces: the band's limits and the segment's.
struct Cut {
  FloatBox reach;        // of the band
  float most_w, most_h;  // a piece's box at most
  std::int32_t segment;
  float z;
  bool inside;  // the segment's box lies in the band
};

// The boxes of a piece's edges, laid out to be tested four at a time (those past its
// edges, to the next four, touch none).
struct alignas(16) EdgeBoxes {
  float x0[PIECE_EDGES], x1[PIECE_EDGES], y0[PIECE_EDGES], y1[PIECE_EDGES];
};

// A run of edges of one segment, one after the other, within a small box: what the cells
// list, so that a contour of many short edges takes few places in them.
struct Piece {
  float x0, x1, y0, y1;  // box
  float z;
  std::int32_t segment;
  std::uint32_t first;  // its points: the band's first .. first + edges
  std::uint16_t edges;
};

// The part of the map searched: the view and a pixel around it, so that a meeting in the
// view is found even where it rounds a hair outside one of its edges' boxes.
struct Area {
  double y0, y1, x0, x1;
};

// A band's cells, about square on the screen.
class Cells {
 public:
  // Cells of side pixels over the band (no more than 10000 a side).
  void size_for(double y0, double y1, double x0, double x1, double side, const ReportView& view) {
    rows_ = cells_along((y1 - y0) / view.lat_per_pixel, side);
    cols_ = cells_along((x1 - x0) / view.lon_per_pixel, side);
    y0_ = y0;
    x0_ = x0;
    dy_ = (y1 - y0) / rows_;
    dx_ = (x1 - x0) / cols_;
    if (!(dy_ > 0)) dy_ = 1;
    if (!(dx_ > 0)) dx_ = 1;
  }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::size_t count() const { return static_cast<std::size_t>(rows_) * cols_; }
  int row(double y) const { return place((y - y0_) / dy_, rows_); }
  int col(double x) const { return place((x - x0_) / dx_, cols_); }

  // Every cell that lists a piece: the cells of its box, or for a piece of one edge
  // across many rows and columns those along the edge, a column to either side.
  // Whatever the rounding, a point of the piece lies in a cell that lists it.
  template <typename F>
  void each(const Piece& piece, const Point* points, F&& f) const {
    const int r0 = row(piece.y0), r1 = row(piece.y1);
    const int c0 = col(piece.x0), c1 = col(piece.x1);
    if (piece.edges > 1 || r1 - r0 <= 1 || c1 - c0 <= 1) {
      for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) f(static_cast<std::size_t>(r) * cols_ + c);
      }
      return;
    }
    const Point a = points[piece.first], b = points[piece.first + 1];
    const double slope = (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
    for (int r = r0; r <= r1; ++r) {
      const double ya = std::max<double>(piece.y0, y0_ + r * dy_);
      const double yb = std::min<double>(piece.y1, y0_ + (r + 1) * dy_);
      double xa = a.x + (ya - a.y) * slope, xb = a.x + (yb - a.y) * slope;
      if (xb < xa) std::swap(xa, xb);
      const int ca = std::max(c0, col(xa) - 1), cb = std::min(c1, col(xb) + 1);
      for (int c = ca; c <= cb; ++c) f(static_cast<std::size_t>(r) * cols_ + c);
    }
  }

 private:
  // Cells of side pixels over pixels, 1 to 10000: a view of no extent (a dataset of one
  // point) or of an infinite one gives no number to convert.
  static int cells_along(double pixels, double side) {
    const double n = std::ceil(pixels / side);
    if (!(n >= 1)) return 1;
    return n >= 1.0e4 ? 10000 : static_cast<int>(n);
  }

  static int place(double v, int n) {
    if (!(v >= 0)) return 0;
    return v >= n ? n - 1 : static_cast<int>(v);
  }

  double y0_ = 0, x0_ = 0, dy_ = 1, dx_ = 1;
  int rows_ = 1, cols_ = 1;
};

std::vector<Segment> read_segments(const Dataset& data) {
  std::vector<Segment> segments;
  std::vector<std::vector<std::int64_t>> offsets(static_cast<std::size_t>(data.parts()));
  for (const DatasetSegment& d : data.segments()) {
    segments.push_back({d.h, static_cast<float>(d.z), d.part, 0});
    offsets[static_cast<std::size_t>(d.part)].push_back(d.h.offset);
  }
  for (std::vector<std::int64_t>& o : offsets) std::sort(o.begin(), o.end());
  for (Segment& s : segments) {
    const std::vector<std::int64_t>& in_part = offsets[static_cast<std::size_t>(s.part)];
    const auto next = std::upper_bound(in_part.begin(), in_part.end(), s.h.offset);
    const std::int64_t until = next == in_part.end() ? data.point_file_size(s.part) : *next;
    s.points = static_cast<double>(std::max<std::int64_t>(
                   until - s.h.offset - static_cast<std::int64_t>(RECORD_HEAD_BYTES), 0)) /
               POINT_BYTES;
  }
  return segments;
}

// The latitudes that cut the view into bands of about band_points points each. A
// segment's points are taken as spread evenly over its box's latitudes, or, where its
// runs are known, each run's over the run's, so that a dense part of the map gets narrow
// bands and the memory a band takes stays bounded wherever the points lie.
std::vector<double> band_limits(const std::vector<Segment>& segments, const ReportView& view,
                                long band_points, const RecordBlocks* blocks = nullptr) {
  constexpr int BINS = 4096;
  const double lo = view.lat_lo, hi = view.lat_hi;
  const double bin = (hi - lo) / BINS;
  std::vector<double> density(BINS + 1, 0.0);  // points a bin, as differences
  // Clamped before the conversion: a tiny bin makes the quotient too large for an int.
  const auto bin_of = [&](double v) {
    const double k = (v - lo) / bin;
    if (!(k >= 0)) return 0;
    return k >= BINS - 1 ? BINS - 1 : static_cast<int>(k);
  };
  const auto spread = [&](double points, double from, double to) {
    const int b0 = bin_of(std::max(from, lo));
    const int b1 = bin_of(std::min(to, hi));
    const double share = points / (b1 - b0 + 1);
    density[static_cast<std::size_t>(b0)] += share;
    density[static_cast<std::size_t>(b1) + 1] -= share;
  };
  for (std::size_t j = 0; j < segments.size(); ++j) {
    const Segment& s = segments[j];
    if (!(s.h.lat_hi >= lo && s.h.lat_lo <= hi && s.h.lon_hi >= view.lon_lo &&
          s.h.lon_lo <= view.lon_hi) ||
        !(bin > 0))
      continue;
    const int runs = blocks && blocks->has(j) ? blocks->runs(j) : 0;
    if (runs == 0) {
      spread(s.points, s.h.lat_lo, s.h.lat_hi);
      continue;
    }
    for (int k = 0; k < runs; ++k) {
      const float run_lo = blocks->lo(j, k), run_hi = blocks->hi(j, k);
      if (!(run_hi >= lo && run_lo <= hi)) continue;  // no finite point, or off the view
      const int edges = std::min(RecordBlocks::BLOCK_POINTS,
                                 blocks->points(j) - 1 - k * RecordBlocks::BLOCK_POINTS);
      spread(edges, run_lo, run_hi);
    }
  }
  std::vector<double> cuts{lo};
  double running = 0, in_band = 0;
  for (int b = 0; b + 1 < BINS; ++b) {
    running += density[static_cast<std::size_t>(b)];
    in_band += running;
    if (in_band >= static_cast<double>(band_points)) {
      cuts.push_back(lo + bin * (b + 1));
      in_band = 0;
    }
  }
  cuts.push_back(hi);
  return cuts;
}

// v brought into the overlap of the ranges a1..a2 and b1..b2 (they overlap).
double into_both(double v, float a1, float a2, float b1, float b2) {
  return std::clamp(v, static_cast<double>(std::max(std::min(a1, a2), std::min(b1, b2))),
                    static_cast<double>(std::min(std::max(a1, a2), std::max(b1, b2))));
}

int thread_count(std::int64_t bin_size, int asked) {
  if (asked > 0) return std::min(asked, MAX_THREADS);
  const int cores = std::clamp(host::usable_cores(), 1, MAX_THREADS);
  return static_cast<int>(std::clamp<std::int64_t>(bin_size / BYTES_PER_THREAD, 1, cores));
}

// Points in a buffer that grows but is never cleared to zeros: a band's reading writes
// each point once.
class PointBuffer {
 public:
  std::size_t size() const { return size_; }
  const Point* data() const { return points_.get(); }
  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto more = std::make_unique_for_overwrite<Point[]>(n);
    std::copy(points_.get(), points_.get() + size_, more.get());
    points_ = std::move(more);
    capacity_ = n;
  }
  // Room for n more points after size(); resize() then says how many were written.
  Point* room(std::size_t n) {
    if (size_ + n > capacity_) reserve(std::max(size_ + n, capacity_ + capacity_ / 4));
    return points_.get();
  }
  void resize(std::size_t n) { size_ = n; }

 private:
  std::unique_ptr<Point[]> points_;
  std::size_t size_ = 0, capacity_ = 0;
};

// One band's check, by one thread: the band's segments read into pieces, each piece listed
// in the cells it passes through, and the pieces of different Z that share a cell tested
// edge by edge.
class BandCheck {
 public:
  BandCheck(const std::vector<Segment>& segments, const RecordBlocks& blocks,
            const BandReads& reads, const ReportView& view, const Area& area, long band_points,
            MeetingRule rule)
      : rule_(rule),
        segments_(segments),
        blocks_(blocks),
        reads_(reads),
        view_(view),
        area_(area),
        band_points_(static_cast<double>(band_points)),
        sides_(std::make_unique_for_overwrite<std::uint8_t[]>(MOST_POINTS)),
        reaches_(std::make_unique_for_overwrite<std::uint8_t[]>(MOST_POINTS + PIECE_EDGES)) {}

  // The meetings of band b, y0..y1 (its top edge its own when last), into out.
  void run(DatasetPoints& points, int b, double y0, double y1, bool last,
           std::vector<EdgeMeeting>& out) {
    band_ = b;
    y0_ = y0;
    y1_ = y1;
    last_ = last;
    read(points);
    place();
    for (int r = 0; r < cells_.rows(); ++r) pairs_in_row(r, out);
  }

 private:
  // Room for n, with some over, so that the next bands seldom move it.
  template <typename T>
  static void make_room(std::vector<T>& v, std::size_t n) {
    if (v.size() >= n) return;
    v.reserve(n + n / 4);
    v.resize(n);
  }

  // About two pieces a cell; each cell's pieces listed together, cell after cell.
  void place() {
    const double pixels =
        (y1_ - y0_) / view_.lat_per_pixel * (area_.x1 - area_.x0) / view_.lon_per_pixel;
    cells_.size_for(y0_, y1_, area_.x0, area_.x1,
                    std::sqrt(pixels / std::max(1.0, static_cast<double>(pieces_.size()) / 2.0)),
                    view_);
    start_.assign(cells_.count() + 1, 0);
    for (const Piece& piece : pieces_)
      cells_.each(piece, points_.data(), [this](std::size_t cell) { ++start_[cell + 1]; });
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    make_room(listed_, start_.back());
    std::uint32_t i = 0;
    for (const Piece& piece : pieces_) {
      cells_.each(piece, points_.data(),
                  [this, i](std::size_t cell) { listed_[start_[cell]++] = i; });
      ++i;
    }
  }

  // Of the band's reads, the parts of runs that may meet another segment's: read i's
  // parts listed from part_at_[i] to part_at_[i + 1], each with its place in its record
  // (part_of_) and whether it touches another segment's (kept_). First the runs, then
  // the parts of the runs that touch another's: a part touches another's only where
  // their runs do. A run or part whose box does not reach the band holds no edge that
  // reaches it. A record without runs is read whole (its reader meets any damage), and
  // anything may meet it.
  void pick_parts(std::span<const BandRead> reads) {
    const FloatBox in = FloatBox::within(y0_, y1_, area_.x0, area_.x1);
    const FloatBox out = FloatBox::around(y0_, y1_, area_.x0, area_.x1);
    constexpr float INF = std::numeric_limits<float>::infinity();
    const auto in_band = [&](RunBox b) {
      if (!(b.y1 >= in.y0 && b.y0 <= in.y1)) return RunBox{INF, -INF, INF, -INF};
      // Only what lies in the band: a meeting there lies in both edges' boxes.
      b.y0 = std::max(b.y0, out.y0);
      b.y1 = std::min(b.y1, out.y1);
      return b;
    };
    const RunBox anywhere{-INF, INF, out.y0, out.y1};
    runs_.clear();
    run_at_.clear();
    for (const BandRead& r : reads) {
      const auto js = static_cast<std::size_t>(r.segment);
      run_at_.push_back(static_cast<std::uint32_t>(runs_.size()));
      if (!blocks_.has(js)) {
        runs_.push_back({anywhere, r.segment});
        continue;
      }
      const auto [k0, k1] = runs_of(r, js);
      for (int k = k0; k < k1; ++k) runs_.push_back({in_band(blocks_.box(js, k)), r.segment});
    }
    mark_touching(runs_, order_, touches_);
    parts_.clear();
    part_of_.clear();
    part_at_.clear();
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const BandRead& r = reads[i];
      const auto js = static_cast<std::size_t>(r.segment);
      part_at_.push_back(static_cast<std::uint32_t>(parts_.size()));
      if (!blocks_.has(js)) {
        parts_.push_back({anywhere, r.segment});
        part_of_.push_back(-1);
        continue;
      }
      const int parts = RecordBlocks::parts_of(blocks_.points(js));
      const auto [k0, k1] = runs_of(r, js);
      for (int k = k0; k < k1; ++k) {
        if (!touches_[run_at_[i] + static_cast<std::size_t>(k - k0)]) continue;
        const int end = std::min((k + 1) * RecordBlocks::PARTS_A_RUN, parts);
        for (int j = k * RecordBlocks::PARTS_A_RUN; j < end; ++j) {
          parts_.push_back({in_band(blocks_.part_box(js, j)), r.segment});
          part_of_.push_back(j);
        }
      }
    }
    part_at_.push_back(static_cast<std::uint32_t>(parts_.size()));
    mark_touching(parts_, order_, kept_);
  }

  // The band's segments read into pieces, each no larger than a cell would be were every
  // piece as long as it may be: of a record with runs, the stretches of runs that may
  // meet another segment's.
  void read(DatasetPoints& files) {
    points_.clear();
    pieces_.clear();
    const std::span<const BandRead> reads = reads_.of(band_, own_reads_);
    pick_parts(reads);
    // The points the band reads, of which those of the pieces are kept: about what the
    // band takes, most often, but a record read whole may reach far beyond the band.
    std::size_t at_places = 0;
    double whole = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const auto js = static_cast<std::size_t>(reads[i].segment);
      if (!blocks_.has(js)) {
        whole += segments_[js].points;
        continue;
      }
      stretches(i, reads[i],
                [&](int first, int end) { at_places += static_cast<std::size_t>(end - first); });
    }
    const double total = static_cast<double>(at_places) + whole;
    const double pixels =
        (y1_ - y0_) / view_.lat_per_pixel * (area_.x1 - area_.x0) / view_.lon_per_pixel;
    const double side = std::sqrt(pixels / std::max(1.0, total / PIECE_EDGES / 2));
    points_.reserve(static_cast<std::size_t>(std::min(total, 1.25 * band_points_)));
    Cut cut;
    cut.most_w = static_cast<float>(side * view_.lon_per_pixel);
    cut.most_h = static_cast<float>(side * view_.lat_per_pixel);
    cut.reach = FloatBox::within(y0_, y1_, area_.x0, area_.x1);
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const BandRead& r = reads[i];
      const auto js = static_cast<std::size_t>(r.segment);
      const Segment& s = segments_[js];
      cut.segment = r.segment;
      cut.z = s.z;
      // Every edge of a segment whose box lies in the band reaches it.
      cut.inside = s.h.lat_lo >= y0_ && s.h.lat_hi <= y1_ && s.h.lon_lo >= area_.x0 &&
                   s.h.lon_hi <= area_.x1;
      PointFile& points = files.part(s.part);
      if (!blocks_.has(js)) {
        // A negative count (a damaged record) holds no points.
        const int n = std::max(0, static_cast<int>(points.record_at(s.h.offset, r.segment)));
        read_record(points, n, cut);
        continue;
      }
      // The record lies inside the file: the runs' pass read its count. Of a read of runs,
      // only the points of the runs kept: the edges of the others meet nothing in the
      // band, and the start of a run ends the piece before it as an edge that does not
      // reach the band does.
      stretches(i, r, [&](int first, int end) { read_at(points, s.h.offset, first, end, cut); });
    }
  }

  // Runs k0 .. k1 - 1 of a read of a record with runs.
  std::pair<int, int> runs_of(const BandRead& r, std::size_t js) const {
    return r.whole() ? std::pair{0, blocks_.runs(js)} : std::pair{int{r.k0}, int{r.k1}};
  }

  // f(first, end) for each stretch of parts kept of read i (of a record with runs), the
  // points first .. end - 1 of its record, in order.
  template <typename F>
  void stretches(std::size_t i, const BandRead& r, F&& f) const {
    const int n = std::max(0, blocks_.points(static_cast<std::size_t>(r.segment)));
    const std::size_t end = part_at_[i + 1];
    for (std::size_t e = part_at_[i]; e < end;) {
      if (!kept_[e]) {
        ++e;
        continue;
      }
      const int from = part_of_[e];
      int to = from + 1;
      for (++e; e < end && kept_[e] && part_of_[e] == to; ++e) ++to;
      const int first = from * RecordBlocks::PART_POINTS;
      f(first, std::max(first, std::min(to * RecordBlocks::PART_POINTS + 1, n)));
    }
  }

  // Points first .. end - 1 of the record at offset, read at their place.
  void read_at(PointFile& points, std::int32_t offset, int first, int end, const Cut& cut) {
    if (end <= first) return;
    const auto n = static_cast<std::size_t>(end - first);
    const std::size_t base = points_.size();
    Point* const at = points_.room(n) + base;
    const std::int64_t from = static_cast<std::int64_t>(offset) + RECORD_HEAD_BYTES +
                              static_cast<std::int64_t>(first) * POINT_BYTES;
    const std::size_t bytes = n * POINT_BYTES;
    if (points.reader().read_at(from, reinterpret_cast<std::uint8_t*>(at), bytes) != bytes) {
      // The file changed since the runs' pass: met as its reader meets it.
      points.record_at(offset, cut.segment);
      DatasetReader& in = points.reader();
      if (!in.seek(from) || in.read_into(reinterpret_cast<std::uint8_t*>(at), bytes) != bytes)
        unreadable(in, cut.segment);
    }
    in_file_order(at, n);
    cut_points(base, n, cut);
  }

  // The n points of the record the reader stands at.
  void read_record(PointFile& points, int n, const Cut& cut) {
    if (n <= 0) return;
    const auto count = static_cast<std::size_t>(n);
    const std::size_t base = points_.size();
    Point* const at = points_.room(count) + base;
    DatasetReader& in = points.reader();
    if (in.read_into(reinterpret_cast<std::uint8_t*>(at), count * POINT_BYTES) !=
        count * POINT_BYTES)
      unreadable(in, cut.segment);
    in_file_order(at, count);
    cut_points(base, count, cut);
  }

  [[noreturn]] static void unreadable(const DatasetReader& in, std::int32_t segment) {
    in.damaged("Point file '%s' is damaged: segment %d cannot be read.\n\n",
               host::terminal_safe(in.name()).c_str(), segment + 1);
  }

  // Points as the file holds them, made the host's.
  static void in_file_order(Point* at, std::size_t n) {
    if constexpr (std::endian::native != std::endian::little) {
      for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b[POINT_BYTES];
        std::memcpy(b, at + i, POINT_BYTES);
        at[i].y = load_f32le(b + POINT_LAT);
        at[i].x = load_f32le(b + POINT_LON);
      }
    }
  }

  // Pieces of the edges between the n points at base that reach the band: runs of them
  // cut where a piece would outgrow its box or its count of edges. Only the points of
  // the pieces are kept, the band's points end with them.
  void cut_points(std::size_t base, std::size_t n, const Cut& cut) {
    const std::size_t first_piece = pieces_.size();
    find_pieces(base, n, cut);
    // Each piece moved down after the one before, sharing its first point with that
    // one's last when they met there.
    Point* const all = points_.room(0);
    std::size_t kept = base;
    std::uint32_t last = ~std::uint32_t{0};  // where the piece before ended, as read
    for (std::size_t i = first_piece; i < pieces_.size(); ++i) {
      Piece& piece = pieces_[i];
      const std::uint32_t end = piece.first + piece.edges;
      const std::uint32_t from = piece.first == last ? piece.first + 1 : piece.first;
      if (from != kept) std::copy(all + from, all + end + 1, all + kept);
      piece.first = static_cast<std::uint32_t>(kept - (piece.first == last ? 1 : 0));
      kept += end + 1 - from;
      last = end;
    }
    points_.resize(kept);
  }

  // The pieces of cut_points, their points left where they are.
  void find_pieces(std::size_t base, std::size_t n, const Cut& cut) {
    if (n < 2) return;
    const Point* const pt = points_.room(0) + base;
    // First, without branches: whether the edge into each point reaches the band (both
    // its ends on the map: a point not a number, or infinite, breaks the line). Of each
    // point: on the map, and on which sides of the band's limits it lies; an edge reaches
    // the band when both its ends are on the map and, for each limit, one of them lies on
    // the band's side of it.
    std::uint8_t* const side = sides_.get();
    std::uint8_t* const reach = reaches_.get();
    const FloatBox box = cut.reach;
    const std::uint8_t within = cut.inside ? ALL_SIDES : 0;
    for (std::size_t m = 0; m < n; ++m) {
      const float y = pt[m].y, x = pt[m].x;
      side[m] = static_cast<std::uint8_t>(
          ((std::abs(y) <= BIG) & (std::abs(x) <= BIG)) | (y >= box.y0) << 1 |
          (y <= box.y1) << 2 | (x >= box.x0) << 3 | (x <= box.x1) << 4 | within);
    }
    reach[0] = 0;
    edges_reaching(side, reach, n);
    std::fill(reach + n, reach + n + PIECE_EDGES, 0);
    // Then the pieces, the open one's state in locals.
    float bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
    std::uint32_t from = 0;
    std::uint16_t edges = 0;
    const float most_w = cut.most_w, most_h = cut.most_h;
    const auto close = [&] {
      if (edges > 0) pieces_.push_back({bx0, bx1, by0, by1, cut.z, cut.segment, from, edges});
      edges = 0;
    };
    for (std::size_t m = 1; m < n;) {
      if (!reach[m]) {
        close();
        ++m;
        continue;
      }
      // A whole piece at once: the next PIECE_EDGES edges reach the band and the box of
      // their points is small enough, so no point on the way would have cut it.
      if (edges == 0 && all_reach(reach + m)) {
        float x0, x1, y0, y1;
        piece_box(pt + m - 1, x0, x1, y0, y1);
        if (!(x1 - x0 > most_w) && !(y1 - y0 > most_h)) {
          pieces_.push_back({x0, x1, y0, y1, cut.z, cut.segment,
                             static_cast<std::uint32_t>(base + m - 1), PIECE_EDGES});
          m += PIECE_EDGES;
          continue;
        }
      }
      const Point at = pt[m];
      if (edges == PIECE_EDGES || std::max(bx1, at.x) - std::min(bx0, at.x) > most_w ||
          std::max(by1, at.y) - std::min(by0, at.y) > most_h)
        close();
      if (edges == 0) {
        from = static_cast<std::uint32_t>(base + m - 1);
        bx0 = bx1 = pt[m - 1].x;
        by0 = by1 = pt[m - 1].y;
      }
      bx0 = std::min(bx0, at.x);
      bx1 = std::max(bx1, at.x);
      by0 = std::min(by0, at.y);
      by1 = std::max(by1, at.y);
      ++edges;
      ++m;
    }
    close();
  }

  // Whether the edge into each point m of n (from 1) reaches the band, from where its
  // ends lie.
  static void edges_reaching(const std::uint8_t* __restrict side, std::uint8_t* __restrict reach,
                             std::size_t n) {
    for (std::size_t m = 1; m < n; ++m) {
      const std::uint8_t a = side[m - 1], b = side[m];
      // All four sides taken (0x1e) and 2 carry into bit 5, fewer do not.
      static_assert(ALL_SIDES == 0x1e);
      reach[m] = static_cast<std::uint8_t>(a & b & ((((a | b) & ALL_SIDES) + 2) >> 5));
    }
  }

  // The box of the PIECE_EDGES + 1 points at pt.
  static void piece_box(const Point* pt, float& x0, float& x1, float& y0, float& y1) {
#if defined(__SSE2__)
    // Two points a lane pair; the last pair the last two points.
    static_assert(PIECE_EDGES % 2 == 0);
    __m128 lo = _mm_loadu_ps(&pt[0].y), hi = lo;
    for (int k = 2; k <= PIECE_EDGES; k += 2) {
      const __m128 v = _mm_loadu_ps(&pt[k == PIECE_EDGES ? k - 1 : k].y);
      lo = _mm_min_ps(v, lo);
      hi = _mm_max_ps(v, hi);
    }
    lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
    hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
    y0 = _mm_cvtss_f32(lo);
    x0 = _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, 1));
    y1 = _mm_cvtss_f32(hi);
    x1 = _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, 1));
#else
    x0 = x1 = pt[0].x;
    y0 = y1 = pt[0].y;
    for (int k = 1; k <= PIECE_EDGES; ++k) {
      x0 = std::min(x0, pt[k].x);
      x1 = std::max(x1, pt[k].x);
      y0 = std::min(y0, pt[k].y);
      y1 = std::max(y1, pt[k].y);
    }
#endif
  }

  // Whether the PIECE_EDGES edges from r on all reach the band.
  static bool all_reach(const std::uint8_t* r) {
    static_assert(PIECE_EDGES % 8 == 0);
    std::uint64_t all = ~std::uint64_t{0};
    for (int k = 0; k < PIECE_EDGES; k += 8) {
      std::uint64_t w;
      std::memcpy(&w, r + k, sizeof w);
      all &= w;
    }
    return all == 0x0101010101010101u;
  }

  // The boxes of the edges of piece i into e.
  void boxes_of(std::uint32_t i, EdgeBoxes& e) const {
    const Piece& piece = pieces_[i];
    const Point* v = points_.data() + piece.first;
    const int edges = piece.edges;
    for (int k = 0; k < edges; ++k) {
      e.x0[k] = std::min(v[k].x, v[k + 1].x);
      e.x1[k] = std::max(v[k].x, v[k + 1].x);
      e.y0[k] = std::min(v[k].y, v[k + 1].y);
      e.y1[k] = std::max(v[k].y, v[k + 1].y);
    }
    for (int k = edges; k < (edges + 3) / 4 * 4; ++k) {
      e.x0[k] = e.y0[k] = std::numeric_limits<float>::infinity();
      e.x1[k] = e.y1[k] = -std::numeric_limits<float>::infinity();
    }
  }

  // The meetings of the edges of pieces a and b (of two segments) whose point cell (r, c)
  // owns: the cell holding the point (brought into both edges' boxes, as rounding may
  // leave it a hair outside one of them) in the band holding it.
  void meet_pieces(std::uint32_t a, std::uint32_t b, int r, int c, std::vector<EdgeMeeting>& out) {
    const bool a_first = pieces_[a].segment < pieces_[b].segment;
    const Piece& pp = pieces_[a_first ? a : b];
    const Piece& qp = pieces_[a_first ? b : a];
    EdgeBoxes pe, qe;
    boxes_of(a_first ? a : b, pe);
    boxes_of(a_first ? b : a, qe);
    const Point* pv = points_.data() + pp.first;
    const Point* qv = points_.data() + qp.first;
    // Edges whose boxes lie apart do not meet, whatever the rule: passed over, without a
    // call. Of p's edges those whose boxes touch q's piece's, and of q's edges those
    // whose boxes touch each of those.
    const auto meet = [&](int i, int k) {
      const Edge p{pv[i].x, pv[i].y, pv[i + 1].x, pv[i + 1].y, pp.z, pp.segment};
      const Edge q{qv[k].x, qv[k].y, qv[k + 1].x, qv[k + 1].y, qp.z, qp.segment};
      double x = 0, y = 0;
      if (!rule_(p, q, x, y) || !view_.shows(y, x)) return;
      const double oy = into_both(y, p.y1, p.y2, q.y1, q.y2);
      const double ox = into_both(x, p.x1, p.x2, q.x1, q.x2);
      if (oy < y0_ || (last_ ? oy > y1_ : oy >= y1_)) return;
      if (cells_.row(oy) != r || cells_.col(ox) != c) return;
      out.push_back({p.segment, q.segment, y, x, p.z, q.z});
    };
#if defined(__SSE2__)
    // Four edges at a time; the boxes beyond a piece's edges touch none.
    const auto touching = [](const EdgeBoxes& e, int k, float x0, float x1, float y0, float y1) {
      const __m128 along_x = _mm_and_ps(_mm_cmpge_ps(_mm_load_ps(e.x1 + k), _mm_set1_ps(x0)),
                                        _mm_cmple_ps(_mm_load_ps(e.x0 + k), _mm_set1_ps(x1)));
      const __m128 along_y = _mm_and_ps(_mm_cmpge_ps(_mm_load_ps(e.y1 + k), _mm_set1_ps(y0)),
                                        _mm_cmple_ps(_mm_load_ps(e.y0 + k), _mm_set1_ps(y1)));
      return static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(along_x, along_y)));
    };
    for (int i4 = 0; i4 < pp.edges; i4 += 4) {
      for (unsigned near = touching(pe, i4, qp.x0, qp.x1, qp.y0, qp.y1); near != 0;
           near &= near - 1) {
        const int i = i4 + std::countr_zero(near);
        for (int k = 0; k < qp.edges; k += 4) {
          for (unsigned bits = touching(qe, k, pe.x0[i], pe.x1[i], pe.y0[i], pe.y1[i]); bits != 0;
               bits &= bits - 1)
            meet(i, k + std::countr_zero(bits));
        }
      }
    }
#else
    for (int i = 0; i < pp.edges; ++i) {
      if (pe.x1[i] < qp.x0 || pe.x0[i] > qp.x1 || pe.y1[i] < qp.y0 || pe.y0[i] > qp.y1) continue;
      for (int k = 0; k < qp.edges; ++k) {
        if (qe.x1[k] >= pe.x0[i] && qe.x0[k] <= pe.x1[i] && qe.y1[k] >= pe.y0[i] &&
            qe.y0[k] <= pe.y1[i])
          meet(i, k);
      }
    }
#endif
  }

  // The pairs of pieces of different Z, or of different segments of one Z, in the cells
  // of row r.
  void pairs_in_row(int r, std::vector<EdgeMeeting>& out) {
    for (int c = 0; c < cells_.cols(); ++c) {
      const std::size_t cell = static_cast<std::size_t>(r) * cells_.cols() + c;
      const std::uint32_t* begin = listed_.data() + (cell == 0 ? 0 : start_[cell - 1]);
      const std::uint32_t* end = listed_.data() + start_[cell];
      // Most cells hold pieces of one contour.
      if (end - begin < 2 ||
          std::all_of(begin + 1, end, [this, s = pieces_[*begin].segment](std::uint32_t i) {
            return pieces_[i].segment == s;
          }))
        continue;
      for (const std::uint32_t* i = begin; i != end; ++i) {
        const Piece& a = pieces_[*i];
        for (const std::uint32_t* j = i + 1; j != end; ++j) {
          const Piece& b = pieces_[*j];
          if (a.segment == b.segment) continue;
          if (a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0) continue;
          meet_pieces(*i, *j, r, c, out);
        }
      }
    }
  }

  const MeetingRule rule_;
  const std::vector<Segment>& segments_;
  const RecordBlocks& blocks_;
  const BandReads& reads_;
  const ReportView& view_;
  const Area area_;
  const double band_points_;  // about, in a band
  // Of each point of a read, where it lies (on the map, on which sides of the band's
  // limits); of the edge into each, whether it reaches the band (and PIECE_EDGES over, that
  // do not).
  const std::unique_ptr<std::uint8_t[]> sides_;
  const std::unique_ptr<std::uint8_t[]> reaches_;
  std::vector<BandRead> own_reads_;  // the band's, when not made for all bands
  // The runs of the band's reads and their parts, where each read's begin, which touch
  // another segment's, and room for finding those.
  std::vector<BandRun> runs_, parts_;
  std::vector<std::uint32_t> run_at_, part_at_, order_;
  std::vector<int> part_of_;
  std::vector<std::uint8_t> touches_, kept_;
  int band_ = 0;
  double y0_ = 0, y1_ = 0;
  bool last_ = false;
  PointBuffer points_;
  std::vector<Piece> pieces_;
  Cells cells_;
  // Cell c lists listed_[start_[c] .. start_[c + 1]] as counted; once filled, each start
  // has moved on to its cell's end, and cell c lists listed_[start_[c - 1] .. start_[c]].
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> listed_;  // pieces
};

}  // namespace

std::vector<EdgeMeeting> find_meetings(const Dataset& data, const ReportView& view,
                                       MeetingRule rule,
                                       const std::function<void(double)>& progress,
                                       long band_points, int threads, RunNotes* notes) {
  const std::int64_t bin_size = data.point_bytes();
  const std::vector<Segment> segments = read_segments(data);
  // Bands no larger than band_points, and smaller for a small dataset, so that every
  // thread has a few.
  const long all_points = static_cast<long>(bin_size / static_cast<std::int64_t>(POINT_BYTES));
  band_points =
      std::min(std::max(band_points, 1L),
               std::max(LEAST_BAND_POINTS, all_points / (2L * thread_count(bin_size, threads))));
  std::vector<double> cuts = band_limits(segments, view, band_points);
  // The view and a pixel around it.
  const double my = view.lat_per_pixel, mx = view.lon_per_pixel;
  const Area area{view.lat_lo - my, view.lat_hi + my, view.lon_lo - mx, view.lon_hi + mx};
  cuts.front() = area.y0;
  cuts.back() = area.y1;
  int bands = static_cast<int>(cuts.size()) - 1;
  // Where a segment reaches several bands, each reads only the runs of its points that
  // reach it.
  std::vector<bool> picked(segments.size(), false);
  if (bands > 1) {
    for (std::size_t s = 0; s < segments.size(); ++s) {
      const SegmentHeader& h = segments[s].h;
      picked[s] =
          h.lat_hi >= area.y0 && h.lat_lo <= area.y1 && h.lon_hi >= area.x0 && h.lon_lo <= area.x1;
    }
  }
  const RecordBlocks blocks(data, picked, notes);
  // Taken: their memory goes back before the bands take theirs.
  if (notes != nullptr) *notes = RunNotes{};
  if (bands > 1) {
    // The bands again, from where the runs' points lie: a line's points seldom spread
    // evenly over its box.
    cuts = band_limits(segments, view, band_points, &blocks);
    cuts.front() = area.y0;
    cuts.back() = area.y1;
    bands = static_cast<int>(cuts.size()) - 1;
  }
  const BandReads reads(data, blocks, cuts, area.x0, area.x1, BandReads::most_kept(data));
  const int workers = std::min(thread_count(bin_size, threads), bands);
  // Each thread takes the next band left, through a reader of its own.
  std::atomic<int> next{0};
  std::mutex telling;
  int done = 0;
  std::vector<std::vector<EdgeMeeting>> parts(static_cast<std::size_t>(workers));
  // A damaged file met by any thread stops them all; the caller throws the one of the
  // lowest band, so the message is the one a single thread meets first.
  host::FirstFailure failure;
  host::run_on_threads(workers, [&](int t) {
    int b = 0;
    try {
      DatasetPoints points(data);
      BandCheck check(segments, blocks, reads, view, area, band_points, rule);
      for (b = next++; b < bands; b = next++) {
        const auto at = static_cast<std::size_t>(b);
        check.run(points, b, cuts[at], cuts[at + 1], b + 1 == bands,
                  parts[static_cast<std::size_t>(t)]);
        const std::lock_guard lock(telling);
        ++done;
        if (progress) progress(static_cast<double>(done) / bands);
      }
    } catch (const host::Failure& f) {
      next = bands;
      failure.keep(b, f);
    }
  });
  failure.rethrow();
  std::vector<EdgeMeeting> found;
  for (const auto& p : parts) found.insert(found.end(), p.begin(), p.end());
  // A meeting at a vertex is found by the edges on either side of it.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}
