#include "report/meeting_candidates.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "dataset/dataset.h"
#include "dataset/dataset_files.h"
#include "dataset/dataset_layout.h"
#include "dataset/dataset_open.h"
#include "host/cpu_cores.h"
#include "host/failure.h"
#include "host/worker_threads.h"
#include "report/record_blocks.h"

namespace {

constexpr int MAX_THREADS = 8;
constexpr std::int64_t BYTES_PER_THREAD = 2 << 20;
constexpr int PIECE_EDGES = 32;  // most edges in a piece
constexpr std::size_t POINTS_PER_WANT = DatasetReader::MIN_WANT / POINT_BYTES;

struct Segment {
  SegmentHeader h;
  float z;
  std::int32_t part;  // the point file that holds its record
  double points;      // in its record, judged from the offsets
};

struct Point {
  float x, y;  // longitude, latitude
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
  bool reaches(float ya, float yb, float xa, float xb) const {
    return std::max(ya, yb) >= y0 && std::min(ya, yb) <= y1 && std::max(xa, xb) >= x0 &&
           std::min(xa, xb) <= x1;
  }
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
// segment's points are taken as spread evenly over its box's latitudes, so that a dense
// part of the map gets narrow bands and the memory a band takes stays bounded wherever
// the points lie.
std::vector<double> band_limits(const std::vector<Segment>& segments, const ReportView& view,
                                long band_points) {
  constexpr int BINS = 4096;
  const double lo = view.lat_lo, hi = view.lat_hi;
  const double bin = (hi - lo) / BINS;
  std::vector<double> density(BINS + 1, 0.0);  // points a bin, as differences
  for (const Segment& s : segments) {
    if (!(s.h.lat_hi >= lo && s.h.lat_lo <= hi && s.h.lon_hi >= view.lon_lo &&
          s.h.lon_lo <= view.lon_hi) ||
        !(bin > 0))
      continue;
    // Clamped before the conversion: a tiny bin makes the quotient too large for an int.
    const auto bin_of = [&](double v) {
      const double k = (v - lo) / bin;
      if (!(k >= 0)) return 0;
      return k >= BINS - 1 ? BINS - 1 : static_cast<int>(k);
    };
    const int b0 = bin_of(std::max<double>(s.h.lat_lo, lo));
    const int b1 = bin_of(std::min<double>(s.h.lat_hi, hi));
    const double share = s.points / (b1 - b0 + 1);
    density[b0] += share;
    density[b1 + 1] -= share;
  }
  std::vector<double> cuts{lo};
  double running = 0, in_band = 0;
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
    if (size_ + n > capacity_) reserve(std::max(size_ + n, capacity_ * 2));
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
            const ReportView& view, const Area& area, long band_points, MeetingRule rule)
      : rule_(rule),
        segments_(segments),
        blocks_(blocks),
        view_(view),
        area_(area),
        band_points_(static_cast<double>(band_points)) {}

  // The meetings of the band y0..y1 (its top edge its own when last) into out.
  void run(DatasetPoints& points, double y0, double y1, bool last, std::vector<EdgeMeeting>& out) {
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

  // The band's segments read into pieces, each no larger than a cell would be were every
  // piece as long as it may be.
  void read(DatasetPoints& files) {
    points_.clear();
    pieces_.clear();
    const Area band{y0_, y1_, area_.x0, area_.x1};
    // The points the band reads: of a segment that reaches beyond it, those of the runs
    // that reach it.
    double total = 0;
    for (std::size_t js = 0; js < segments_.size(); ++js) {
      const Segment& s = segments_[js];
      if (!(s.h.lat_hi >= y0_ && s.h.lat_lo <= y1_ && s.h.lon_hi >= area_.x0 &&
            s.h.lon_lo <= area_.x1))
        continue;
      const bool inside = s.h.lat_lo >= band.y0 && s.h.lat_hi <= band.y1 && s.h.lon_lo >= band.x0 &&
                          s.h.lon_hi <= band.x1;
      const int runs = inside || !blocks_.has(js) ? 0 : blocks_.runs(js);
      if (runs == 0) {
        total += s.points;
        continue;
      }
      int reaching = 0;
      for (int k = 0; k < runs; ++k)
        reaching += blocks_.hi(js, k) >= y0_ && blocks_.lo(js, k) <= y1_;
      total += std::min(s.points, static_cast<double>(reaching) * RecordBlocks::BLOCK_POINTS);
    }
    const double pixels =
        (y1_ - y0_) / view_.lat_per_pixel * (area_.x1 - area_.x0) / view_.lon_per_pixel;
    const double side = std::sqrt(pixels / std::max(1.0, total / PIECE_EDGES / 2));
    const auto most_h = static_cast<float>(side * view_.lat_per_pixel);
    const auto most_w = static_cast<float>(side * view_.lon_per_pixel);
    // The points of the segments are at most what the band takes, most often, but a
    // segment may reach far beyond the band.
    points_.reserve(static_cast<std::size_t>(std::min(total, 2.0 * band_points_)));
    for (std::size_t js = 0; js < segments_.size(); ++js) {
      const Segment& s = segments_[js];
      if (!(s.h.lat_hi >= y0_ && s.h.lat_lo <= y1_ && s.h.lon_hi >= area_.x0 &&
            s.h.lon_lo <= area_.x1))
        continue;
      const auto j = static_cast<std::int32_t>(js);
      const float z = s.z;
      PointFile& points = files.part(s.part);
      DatasetReader& in = points.reader();
      // A negative count (a damaged record) holds no points.
      const int n = std::max(0, static_cast<int>(points.record_at(s.h.offset, j)));
      // Every edge of a segment whose box lies in the band reaches it.
      const bool inside = s.h.lat_lo >= band.y0 && s.h.lat_hi <= band.y1 && s.h.lon_lo >= band.x0 &&
                          s.h.lon_hi <= band.x1;
      Point* out = points_.room(static_cast<std::size_t>(n));
      std::size_t count = points_.size();
      Point prev{0, 0};
      bool have = false;    // prev is a point of the line
      bool stored = false;  // prev is out[count - 1]
      // The open piece, while edges > 0.
      float bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
      std::uint32_t from = 0;
      std::uint16_t edges = 0;
      const auto close = [&] {
        if (edges > 0) pieces_.push_back({bx0, bx1, by0, by1, z, j, from, edges});
        edges = 0;
      };
      const auto step = [&](const Point at) {
        // A point not on the map (not a number, or infinite) breaks the line.
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) [[unlikely]] {
          close();
          have = stored = false;
          return;
        }
        if (have && (inside || band.reaches(prev.y, at.y, prev.x, at.x))) {
          if (edges == PIECE_EDGES || std::max(bx1, at.x) - std::min(bx0, at.x) > most_w ||
              std::max(by1, at.y) - std::min(by0, at.y) > most_h)
            close();
          if (edges == 0) {
            if (!stored) out[count++] = prev;
            from = static_cast<std::uint32_t>(count - 1);
            bx0 = bx1 = prev.x;
            by0 = by1 = prev.y;
          }
          out[count++] = at;
          bx0 = std::min(bx0, at.x);
          bx1 = std::max(bx1, at.x);
          by0 = std::min(by0, at.y);
          by1 = std::max(by1, at.y);
          ++edges;
          stored = true;
        } else {
          close();
          stored = false;
        }
        prev = at;
        have = true;
      };
      // Points first .. end - 1 of the record, from the reader's place.
      const auto read_points = [&](int first, int end) {
        for (int i = first; i < end;) {
          const std::size_t want = std::min<std::size_t>(end - i, POINTS_PER_WANT);
          in.want(want * POINT_BYTES);  // the record lies inside the file: record_at checked it
          const std::uint8_t* p = in.data();
          for (std::size_t m = 0; m < want; ++m, p += POINT_BYTES)
            step(Point{load_f32le(p + POINT_LON), load_f32le(p + POINT_LAT)});
          in.consume(want * POINT_BYTES);
          i += static_cast<int>(want);
        }
      };
      if (inside || !blocks_.has(js)) {
        read_points(0, n);
      } else {
        // Only the runs of points whose latitudes reach the band: the edges of the others
        // do not, and the start of a run closes the piece before it as such an edge does.
        const std::int64_t record = in.position();
        const int runs = blocks_.runs(js);
        const auto reaches = [&](int k) {
          return blocks_.hi(js, k) >= y0_ && blocks_.lo(js, k) <= y1_;
        };
        for (int k = 0; k < runs;) {
          if (!reaches(k)) {
            ++k;
            continue;
          }
          const int first = k * RecordBlocks::BLOCK_POINTS;
          while (k < runs && reaches(k)) ++k;
          const int end = std::min(k * RecordBlocks::BLOCK_POINTS + 1, n);
          in.seek(record +
                  static_cast<std::int64_t>(first) * static_cast<std::int64_t>(POINT_BYTES));
          have = stored = false;
          read_points(first, end);
        }
      }
      close();
      points_.resize(count);
    }
  }

  // The meetings of the edges of pieces a and b (of two segments) whose point cell (r, c)
  // owns: the cell holding the point (brought into both edges' boxes, as rounding may
  // leave it a hair outside one of them) in the band holding it.
  void meet_pieces(const Piece& a, const Piece& b, int r, int c, std::vector<EdgeMeeting>& out) {
    const bool a_first = a.segment < b.segment;
    const Piece& pp = a_first ? a : b;
    const Piece& qp = a_first ? b : a;
    const Point* pv = points_.data() + pp.first;
    const Point* qv = points_.data() + qp.first;
    for (int i = 0; i < pp.edges; ++i) {
      const Edge p{pv[i].x, pv[i].y, pv[i + 1].x, pv[i + 1].y, pp.z, pp.segment};
      if (std::max(p.x1, p.x2) < qp.x0 || std::min(p.x1, p.x2) > qp.x1 ||
          std::max(p.y1, p.y2) < qp.y0 || std::min(p.y1, p.y2) > qp.y1)
        continue;
      for (int k = 0; k < qp.edges; ++k) {
        const Edge q{qv[k].x, qv[k].y, qv[k + 1].x, qv[k + 1].y, qp.z, qp.segment};
        double x = 0, y = 0;
        if (!rule_(p, q, x, y) || !view_.shows(y, x)) continue;
        const double oy = into_both(y, p.y1, p.y2, q.y1, q.y2);
        const double ox = into_both(x, p.x1, p.x2, q.x1, q.x2);
        if (oy < y0_ || (last_ ? oy > y1_ : oy >= y1_)) continue;
        if (cells_.row(oy) != r || cells_.col(ox) != c) continue;
        out.push_back({p.segment, q.segment, y, x, p.z, q.z});
      }
    }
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
          meet_pieces(a, b, r, c, out);
        }
      }
    }
  }

  const MeetingRule rule_;
  const std::vector<Segment>& segments_;
  const RecordBlocks& blocks_;
  const ReportView& view_;
  const Area area_;
  const double band_points_;  // about, in a band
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
                                       long band_points, int threads) {
  const std::int64_t bin_size = data.point_bytes();
  const std::vector<Segment> segments = read_segments(data);
  band_points = std::max(band_points, 1L);
  std::vector<double> cuts = band_limits(segments, view, band_points);
  // The view and a pixel around it.
  const double my = view.lat_per_pixel, mx = view.lon_per_pixel;
  const Area area{view.lat_lo - my, view.lat_hi + my, view.lon_lo - mx, view.lon_hi + mx};
  cuts.front() = area.y0;
  cuts.back() = area.y1;
  const int bands = static_cast<int>(cuts.size()) - 1;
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
  const RecordBlocks blocks(data, picked);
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
      BandCheck check(segments, blocks, view, area, band_points, rule);
      for (b = next++; b < bands; b = next++) {
        const auto at = static_cast<std::size_t>(b);
        check.run(points, cuts[at], cuts[at + 1], b + 1 == bands,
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
