#include "section/crossing_bundle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <type_traits>

#include "dataset/dataset_files.h"
#include "dataset/dataset_layout.h"
#include "dataset/dataset_open.h"
#include "host/cpu_cores.h"
#include "host/failure.h"
#include "host/worker_threads.h"
#include "section/crossing_position.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::int64_t BYTES_PER_THREAD = 2 << 20;
constexpr std::size_t POINTS_PER_WANT = DatasetReader::MIN_WANT / POINT_BYTES;

// The lines of one kind, sorted, with their places in the caller's list.
struct LineSet {
  std::vector<float> x;     // ascending, no NaN
  std::vector<int> caller;  // caller's index of x[i]
  std::vector<int> sorted;  // index in x of the caller's line i; -1 for a NaN

  LineSet(std::span<const float> values) {
    std::vector<int> order;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!std::isnan(values[i])) order.push_back(static_cast<int>(i));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int i, int j) { return values[i] < values[j]; });
    sorted.assign(values.size(), -1);
    for (int i : order) {
      sorted[static_cast<std::size_t>(i)] = static_cast<int>(x.size());
      x.push_back(values[i]);
      caller.push_back(i);
    }
  }
  int size() const { return static_cast<int>(x.size()); }
  int lower(float v) const {  // first line >= v
    return static_cast<int>(std::lower_bound(x.begin(), x.end(), v) - x.begin());
  }
  int upper(float v) const {  // first line > v
    return static_cast<int>(std::upper_bound(x.begin(), x.end(), v) - x.begin());
  }
  // The lines lo <= x <= hi, as the one-line scan's box test takes them: none when an
  // end is not a number.
  void reached(float lo, float hi, int& first, int& end) const {
    first = end = 0;
    if (std::isnan(lo) || std::isnan(hi)) return;
    first = lower(lo);
    end = std::max(first, upper(hi));
  }
};

// Room for one reader's lists of crossings, cut from large blocks of its own: every
// thread's lists grow at once, in many small steps, and the heap's one lock would have
// them wait on each other. Room a list grows out of is kept for the next list that grows
// to its size; all of it goes with the reader.
class ListRoom {
 public:
  ListRoom() = default;
  ListRoom(const ListRoom&) = delete;
  ListRoom& operator=(const ListRoom&) = delete;

  Crossing* take(std::size_t n) {
    const int c = size_class(n);
    if (c >= LARGE) return static_cast<Crossing*>(::operator new(bytes(c)));
    if (void* room = free_[static_cast<std::size_t>(c)]) {
      std::memcpy(&free_[static_cast<std::size_t>(c)], room, sizeof(void*));
      return static_cast<Crossing*>(room);
    }
    if (left_ < bytes(c)) {
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(BLOCK_BYTES));
      at_ = blocks_.back().get();
      left_ = BLOCK_BYTES;
    }
    std::byte* const room = at_;
    at_ += bytes(c);
    left_ -= bytes(c);
    return reinterpret_cast<Crossing*>(room);
  }
  void give(Crossing* p, std::size_t n) noexcept {
    const int c = size_class(n);
    if (c >= LARGE) return ::operator delete(p);
    std::memcpy(p, &free_[static_cast<std::size_t>(c)], sizeof(void*));
    free_[static_cast<std::size_t>(c)] = p;
  }

 private:
  static constexpr std::size_t BLOCK_BYTES = 1 << 20;
  // Room of 2^c crossings; from LARGE on, the heap's (few such lists, seldom grown).
  static constexpr int LARGE = 13;
  static_assert(sizeof(Crossing) >= sizeof(void*) && (sizeof(Crossing) << (LARGE - 1)) <= BLOCK_BYTES);
  static int size_class(std::size_t n) { return static_cast<int>(std::bit_width(n - 1)); }
  static std::size_t bytes(int c) { return sizeof(Crossing) << c; }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* at_ = nullptr;  // the last block's room not yet cut
  std::size_t left_ = 0;
  std::array<void*, LARGE> free_{};  // by class: room given back, each holding the next
};

// A list's room from its reader's, or from the heap where the reader has none.
template <typename T>
struct ListAllocator {
  static_assert(std::is_same_v<T, Crossing>);
  using value_type = T;
  ListRoom* room = nullptr;
  ListAllocator() = default;
  explicit ListAllocator(ListRoom* r) : room(r) {}
  T* allocate(std::size_t n) {
    return room != nullptr ? room->take(n) : std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (room != nullptr) {
      room->give(p, n);
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }
  bool operator==(const ListAllocator&) const = default;
};
using CrossingList = std::vector<Crossing, ListAllocator<Crossing>>;

// One kind of line on one segment's points: the previous point and its place among the
// lines (lo: first line >= it, hi: first line > it).
template <float (*Position)(float, float, float, float, float)>
class AxisWalk {
 public:
  AxisWalk(const LineSet& lines, std::vector<CrossingList>& out)
      : x_(lines.x.data()), n_(lines.size()), lines_(lines), out_(out) {}

  // A new segment whose box reaches lines first..end-1.
  void start(int first, int end, float z, std::int32_t segment) {
    first_ = first;
    end_ = end;
    z_ = z;
    segment_ = segment;
    have_prev_ = false;
  }
  bool active() const { return first_ < end_; }
  // The open interval between lines that holds the previous point (empty when it lies on
  // a line): a next point inside it is neither on a line nor across one.
  float below() const { return below_; }
  float above() const { return above_; }
  // A run of points inside that interval, of which (a, b) is the last: as step() on each.
  void pass(float a, float b) {
    pa_ = a;
    pb_ = b;
    have_prev_ = true;
  }

  // The next point: a the compared coordinate, b the returned one.
  void step(float a, float b) {
    // Most points lie strictly between the same two lines as the point before them: no
    // vertex on a line, no edge across one.
    if (a > below_ && a < above_) [[likely]] {
      pa_ = a;
      pb_ = b;
      have_prev_ = true;
      return;
    }
    if (std::isnan(a)) [[unlikely]] {
      // Fails every test of the one-line scan, and so does the edge from it.
      have_prev_ = false;
      return;
    }
    const int lo = lower_near(lo_, a), hi = upper_near(hi_, a);
    if (lo < hi) [[unlikely]] {
      for (int i = std::max(lo, first_); i < std::min(hi, end_); ++i) add(i, b);
    }
    if (have_prev_) {
      // Lines strictly between the previous point and this one.
      int from = 0, to = 0;
      if (pa_ < a) {
        from = hi_;
        to = lo;
      } else if (a < pa_) {
        from = hi;
        to = lo_;
      }
      from = std::max(from, first_);
      to = std::min(to, end_);
      for (int i = from; i < to; ++i) add(i, Position(pa_, pb_, a, b, x_[i]));
    }
    lo_ = lo;
    hi_ = hi;
    if (lo == hi) {
      below_ = lo > 0 ? x_[lo - 1] : -std::numeric_limits<float>::infinity();
      above_ = lo < n_ ? x_[lo] : std::numeric_limits<float>::infinity();
    } else {
      below_ = std::numeric_limits<float>::infinity();  // on a line: no open interval
      above_ = -below_;
    }
    pa_ = a;
    pb_ = b;
    have_prev_ = true;
  }

 private:
  // The first line >= a, and the first line > a, looked for beside the previous point's
  // (an edge most often crosses a line or two) before a search of all the lines.
  int lower_near(int i, float a) const {
    for (int step = 0; step < NEAR_STEPS; ++step) {
      if (i > 0 && !(x_[i - 1] < a)) {
        --i;
      } else if (i < n_ && !(a <= x_[i])) {
        ++i;
      } else {
        return i;
      }
    }
    return lines_.lower(a);
  }
  int upper_near(int i, float a) const {
    for (int step = 0; step < NEAR_STEPS; ++step) {
      if (i > 0 && !(x_[i - 1] <= a)) {
        --i;
      } else if (i < n_ && !(a < x_[i])) {
        ++i;
      } else {
        return i;
      }
    }
    return lines_.upper(a);
  }
  static constexpr int NEAR_STEPS = 4;

  // A crossing without a position (an edge to a point whose other coordinate is not a
  // number, or between infinities) has no place on the line.
  void add(int i, float pos) {
    if (!std::isnan(pos)) [[likely]]
      out_[i].push_back(Crossing{pos, z_, segment_});
  }

  const float* x_;
  int n_;
  const LineSet& lines_;
  std::vector<CrossingList>& out_;  // by sorted line
  int first_ = 0, end_ = 0;
  float z_ = 0;
  std::int32_t segment_ = 0;
  bool have_prev_ = false;
  float pa_ = 0, pb_ = 0;
  int lo_ = 0, hi_ = 0;
  // The open interval between lines that holds the previous point; empty at first.
  float below_ = std::numeric_limits<float>::infinity();
  float above_ = -std::numeric_limits<float>::infinity();
};

// One thread's run of segments and the crossings it found; or the damaged file it met,
// at segment failed_at.
struct Share {
  std::size_t first = 0, end = 0;
  std::optional<BundleReader> reader{};
  std::optional<host::Failure> failure{};
  std::size_t failed_at = 0;
};

class BundleScan {
 public:
  BundleScan(const Dataset& data, const BundleLines& lines) : data_(data), lines_(lines) {}

  // Scans the share on any thread. A damaged file is kept in the share, for the caller to
  // end the program with once every thread is done: the one met first in segment order,
  // so the message is the one a single thread gives. Shares after it stop early.
  void run(Share& share) {
    share.reader.emplace(lines_);
    if (share.first == share.end) return;
    std::size_t j = share.first;
    try {
      scan(share, j);
    } catch (const host::Failure& failure) {
      share.failure = failure;
      share.failed_at = j;
      std::size_t first = first_failed_.load();
      while (j < first && !first_failed_.compare_exchange_weak(first, j)) {
      }
    }
  }

  std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }

 private:
  // j: the segment being read, for the caller to place a failure.
  void scan(Share& share, std::size_t& j) {
    BundleReader& reader = *share.reader;
    PointFile bin;
    int part = -1;
    for (; j < share.end; ++j) {
      if (j > first_failed_.load(std::memory_order_relaxed)) return;
      const DatasetSegment& e = data_.segments()[j];
      if (!reader.start(e, static_cast<std::int32_t>(j))) continue;
      if (e.part != part) {
        part = e.part;
        data_.open_points(bin, part);
      }
      DatasetReader& in = bin.reader();
      const int count = bin.record_at(e.h.offset, static_cast<int>(j));
      for (int k = 0; k < count;) {
        const std::size_t want = std::min<std::size_t>(count - k, POINTS_PER_WANT);
        in.want(want * POINT_BYTES);  // the record lies inside the file: record_at checked it
        reader.points(in.data(), want);
        in.consume(want * POINT_BYTES);
        k += static_cast<int>(want);
        done_.fetch_add(want * POINT_BYTES, std::memory_order_relaxed);
      }
    }
  }

  const Dataset& data_;
  const BundleLines& lines_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::size_t> first_failed_{std::numeric_limits<std::size_t>::max()};
};

int thread_count(std::int64_t bin_size, const BundleOptions& options) {
  if (options.workers >= 0) return options.workers + 1;
  const std::int64_t by_size = bin_size / BYTES_PER_THREAD;
  const int cores = host::usable_cores();
  return static_cast<int>(std::clamp<std::int64_t>(by_size, 1, std::max(cores, 1)));
}

// Contiguous runs of about equal bytes, judged from the offsets of the segments that
// reach a line (a record's size is not known before it is read).
std::vector<Share> share_out(const Dataset& data, const LineSet& lats, const LineSet& lons,
                             int threads, std::uint64_t& total) {
  const std::vector<DatasetSegment>& entries = data.segments();
  std::vector<std::uint64_t> weight(entries.size(), 0);
  std::vector<std::vector<std::int64_t>> offsets(static_cast<std::size_t>(data.parts()));
  for (const DatasetSegment& e : entries)
    offsets[static_cast<std::size_t>(e.part)].push_back(e.h.offset);
  for (std::vector<std::int64_t>& o : offsets) std::sort(o.begin(), o.end());
  total = 0;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const DatasetSegment& e = entries[j];
    int a = 0, b = 0, c = 0, d = 0;
    lats.reached(e.h.lat_lo, e.h.lat_hi, a, b);
    lons.reached(e.h.lon_lo, e.h.lon_hi, c, d);
    if (a >= b && c >= d) continue;
    const std::vector<std::int64_t>& in_part = offsets[static_cast<std::size_t>(e.part)];
    const auto next = std::upper_bound(in_part.begin(), in_part.end(), e.h.offset);
    const std::int64_t until = next == in_part.end() ? data.point_file_size(e.part) : *next;
    weight[j] = static_cast<std::uint64_t>(std::max<std::int64_t>(
                    until - e.h.offset, static_cast<std::int64_t>(RECORD_HEAD_BYTES))) -
                RECORD_HEAD_BYTES;
    total += weight[j];
  }
  std::vector<Share> shares(static_cast<std::size_t>(threads));
  std::size_t j = 0;
  std::uint64_t sum = 0;
  for (int t = 0; t < threads; ++t) {
    Share& s = shares[static_cast<std::size_t>(t)];
    s.first = j;
    const std::uint64_t goal = total / static_cast<std::uint64_t>(threads) * (t + 1);
    while (j < entries.size() && (t + 1 == threads || sum < goal)) sum += weight[j++];
    s.end = j;
  }
  return shares;
}

}  // namespace

struct BundleLines::Sets {
  LineSet lat, lon;
};

BundleLines::BundleLines(std::span<const float> lats, std::span<const float> lons)
    : sets_(std::make_unique<Sets>(Sets{LineSet(lats), LineSet(lons)})) {}
BundleLines::~BundleLines() = default;

struct BundleReader::State {
  State(const BundleLines::Sets& lines, bool own_room)
      : sets(&lines),
        lat_lists(static_cast<std::size_t>(lines.lat.size()),
                  CrossingList(ListAllocator<Crossing>(own_room ? &room : nullptr))),
        lon_lists(static_cast<std::size_t>(lines.lon.size()),
                  CrossingList(ListAllocator<Crossing>(own_room ? &room : nullptr))),
        lat(lines.lat, lat_lists),
        lon(lines.lon, lon_lists) {}
  const BundleLines::Sets* sets;
  ListRoom room;  // before the lists, which give their room back as they go
  std::vector<CrossingList> lat_lists, lon_lists;  // by sorted line
  AxisWalk<lat_line_position> lat;
  AxisWalk<lon_line_position> lon;
};

BundleReader::BundleReader(const BundleLines& lines, bool own_room)
    : state_(std::make_unique<State>(lines.sets(), own_room)) {}
BundleReader::~BundleReader() = default;
BundleReader::BundleReader(BundleReader&&) noexcept = default;
BundleReader& BundleReader::operator=(BundleReader&&) noexcept = default;

bool BundleReader::start(const DatasetSegment& e, std::int32_t j) {
  State& s = *state_;
  const auto z = static_cast<float>(e.z);
  int first = 0, end = 0;
  s.sets->lat.reached(e.h.lat_lo, e.h.lat_hi, first, end);
  s.lat.start(first, end, z, j);
  s.sets->lon.reached(e.h.lon_lo, e.h.lon_hi, first, end);
  s.lon.start(first, end, z, j);
  return s.lat.active() || s.lon.active();
}

void BundleReader::points(const std::uint8_t* p, std::size_t n) {
  State& s = *state_;
  const bool lat = s.lat.active(), lon = s.lon.active();
  constexpr float INF = std::numeric_limits<float>::infinity();
  const std::uint8_t* const end = p + n * POINT_BYTES;
  while (p != end) {
    // Most points lie between the same lines of each kind as the one before them: such a
    // run changes only the previous point. A kind not walked bounds nothing.
    const float lat0 = lat ? s.lat.below() : -INF, lat1 = lat ? s.lat.above() : INF;
    const float lon0 = lon ? s.lon.below() : -INF, lon1 = lon ? s.lon.above() : INF;
    const std::uint8_t* q = p;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Two points at once: lat, lon, lat, lon against the bounds of each.
    static_assert(POINT_BYTES == 8 && POINT_LAT == 0 && POINT_LON == 4);
    const __m128 low = _mm_setr_ps(lat0, lon0, lat0, lon0);
    const __m128 high = _mm_setr_ps(lat1, lon1, lat1, lon1);
    const auto inside = [&](const std::uint8_t* at) {
      const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(at));
      return _mm_and_ps(_mm_cmpgt_ps(v, low), _mm_cmplt_ps(v, high));
    };
    // Four at once while all are inside; the two at a time below find which is not.
    while (end - q >= 4 * static_cast<std::ptrdiff_t>(POINT_BYTES) &&
           _mm_movemask_ps(_mm_and_ps(inside(q), inside(q + 2 * POINT_BYTES))) == 0xF)
      q += 4 * POINT_BYTES;
    while (end - q >= 2 * static_cast<std::ptrdiff_t>(POINT_BYTES)) {
      const int lanes = _mm_movemask_ps(inside(q));
      if (lanes != 0xF) {
        if ((lanes & 0x3) == 0x3) q += POINT_BYTES;  // the first of the two is inside
        break;
      }
      q += 2 * POINT_BYTES;
    }
    if (end - q < 2 * static_cast<std::ptrdiff_t>(POINT_BYTES))
#endif
    for (; q != end; q += POINT_BYTES) {
      const float plat = load_f32le(q + POINT_LAT), plon = load_f32le(q + POINT_LON);
      if (!(plat > lat0 && plat < lat1 && plon > lon0 && plon < lon1)) break;
    }
    if (q != p) {
      const float plat = load_f32le(q - POINT_BYTES + POINT_LAT);
      const float plon = load_f32le(q - POINT_BYTES + POINT_LON);
      if (lat) s.lat.pass(plat, plon);
      if (lon) s.lon.pass(plon, plat);
      if (q == end) return;
    }
    const float plat = load_f32le(q + POINT_LAT), plon = load_f32le(q + POINT_LON);
    if (lat) s.lat.step(plat, plon);
    if (lon) s.lon.step(plon, plat);
    p = q + POINT_BYTES;
  }
}

namespace {

// The crossings with line k (sorted) of all the readers into line, in file order; each
// reader's list of it emptied, and its room freed too when free_room.
template <typename ListOf>
void take_lists(std::span<BundleReader> readers, const ListOf& list, std::vector<Crossing>& line,
                bool free_room) {
  line.clear();
  const auto by_segment = [](const Crossing& a, const Crossing& b) { return a.segment < b.segment; };
  // A list in its reader's own room keeps it: the room goes with the reader, and lines
  // are taken on many threads at once.
  const auto empty = [free_room](CrossingList& l) {
    if (free_room && l.get_allocator().room == nullptr) {
      CrossingList().swap(l);
    } else {
      l.clear();
    }
  };
  std::size_t n = 0;
  std::size_t filled = 0;
  bool ordered = true;  // each reader's list in file order: records handed in file order
  for (BundleReader& r : readers) {
    const CrossingList& l = list(r);
    n += l.size();
    filled += l.empty() ? 0 : 1;
    ordered = ordered && std::is_sorted(l.begin(), l.end(), by_segment);
  }
  line.reserve(n);
  if (!ordered) {
    for (BundleReader& r : readers) {
      CrossingList& l = list(r);
      line.insert(line.end(), l.begin(), l.end());
      empty(l);
    }
    std::stable_sort(line.begin(), line.end(), by_segment);
    return;
  }
  // The lists merged by segment: a segment's crossings lie together in one reader's list,
  // so each step copies the run of the list with the lowest segment up to the next
  // list's first segment.
  constexpr std::size_t MOST_HELD = 64;  // lists followed on the stack
  std::pair<const Crossing*, const Crossing*> held[MOST_HELD];
  std::vector<std::pair<const Crossing*, const Crossing*>> more;
  std::pair<const Crossing*, const Crossing*>* at = held;
  if (filled > MOST_HELD) {
    more.resize(filled);
    at = more.data();
  }
  std::size_t lists = 0;
  for (BundleReader& r : readers) {
    const CrossingList& l = list(r);
    if (!l.empty()) at[lists++] = {l.data(), l.data() + l.size()};
  }
  while (lists > 0) {
    std::size_t low = 0;
    for (std::size_t q = 1; q < lists; ++q) {
      if (at[q].first->segment < at[low].first->segment) low = q;
    }
    std::int32_t bound = std::numeric_limits<std::int32_t>::max();
    for (std::size_t q = 0; q < lists; ++q) {
      if (q != low) bound = std::min(bound, at[q].first->segment);
    }
    auto& [from, end] = at[low];
    const Crossing* stop = from;
    while (stop != end && stop->segment <= bound) ++stop;
    line.insert(line.end(), from, stop);
    from = stop;
    if (from == end) {
      std::copy(at + low + 1, at + lists, at + low);
      --lists;
    }
  }
  for (BundleReader& r : readers) empty(list(r));
}

}  // namespace

void BundleReader::take_line(std::span<BundleReader> readers, bool lat, std::size_t i,
                             std::vector<Crossing>& line, bool free_room) {
  line.clear();
  if (readers.empty()) return;
  const BundleLines::Sets& sets = *readers[0].state_->sets;
  const int k = (lat ? sets.lat : sets.lon).sorted[i];
  if (k < 0) return;
  take_lists(
      readers,
      [&](BundleReader& r) -> CrossingList& {
        return (lat ? r.state_->lat_lists : r.state_->lon_lists)[static_cast<std::size_t>(k)];
      },
      line, free_room);
}

std::vector<Crossing> BundleReader::take(std::span<BundleReader> readers, bool lat, std::size_t i) {
  std::vector<Crossing> line;
  take_line(readers, lat, i, line, true);
  return line;
}

void BundleReader::take(std::span<BundleReader> readers, bool lat, std::size_t i,
                        std::vector<Crossing>& line) {
  take_line(readers, lat, i, line, false);
}

CrossingBundle find_bundle_crossings(const Dataset& data, std::span<const float> lats,
                                     std::span<const float> lons, const BundleOptions& options) {
  const BundleLines lines(lats, lons);
  std::uint64_t total = 0;
  std::vector<Share> shares = share_out(data, lines.sets().lat, lines.sets().lon,
                                        thread_count(data.point_bytes(), options), total);

  BundleScan scan(data, lines);
  if (shares.size() == 1 && !options.progress) {
    scan.run(shares[0]);
  } else {
    // Every share on a thread of its own, so the caller's thread can tell the progress.
    // The threads take the shares in turn; the caller takes one only when it is still
    // untaken after a wait (a thread that could not be started).
    std::mutex m;
    std::condition_variable cv;
    std::size_t finished = 0;
    std::atomic<std::size_t> next{0};
    auto take = [&] {
      const std::size_t i = next.fetch_add(1);
      if (i >= shares.size()) return false;
      scan.run(shares[i]);
      std::lock_guard lock(m);
      ++finished;
      cv.notify_one();
      return true;
    };
    host::run_on_threads(static_cast<int>(shares.size()) + 1, [&](int t) {
      if (t > 0) {
        take();
        return;
      }
      std::unique_lock lock(m);
      while (finished < shares.size()) {
        if (cv.wait_for(lock, std::chrono::milliseconds(100),
                        [&] { return finished == shares.size(); }))
          break;
        if (options.progress && total > 0) {
          options.progress(
              std::min(1.0, static_cast<double>(scan.done()) / static_cast<double>(total)));
        }
        if (next.load() < shares.size()) {
          lock.unlock();
          take();
          lock.lock();
        }
      }
    });
  }
  for (const Share& share : shares) {
    if (share.failure) throw *share.failure;  // the shares are in segment order
  }

  std::vector<BundleReader> readers;
  readers.reserve(shares.size());
  for (Share& share : shares) readers.push_back(std::move(*share.reader));
  CrossingBundle bundle;
  bundle.lat.resize(lats.size());
  bundle.lon.resize(lons.size());
  for (std::size_t i = 0; i < lats.size(); ++i) bundle.lat[i] = BundleReader::take(readers, true, i);
  for (std::size_t i = 0; i < lons.size(); ++i) bundle.lon[i] = BundleReader::take(readers, false, i);
  if (options.progress) options.progress(1.0);
  return bundle;
}
