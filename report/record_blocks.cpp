#include "report/record_blocks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "dataset/dataset_layout.h"
#include "host/cpu_cores.h"
#include "host/worker_threads.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::int64_t BYTES_PER_THREAD = 4 << 20;
constexpr std::size_t MOST_PARTS = 64;  // a set of more tiles is read whole, band by band
constexpr std::size_t READ_POINTS = 16 * RecordBlocks::BLOCK_POINTS;  // 64 KB a read

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr RunBox NO_BOX{INF, -INF, INF, -INF};

// box widened to the point at p (as the file holds it), each coordinate if finite.
void widen_by(const std::uint8_t* p, RunBox& box) {
  const float lat = load_f32le(p + POINT_LAT), lon = load_f32le(p + POINT_LON);
  if (std::isfinite(lat)) {
    box.y0 = std::min(box.y0, lat);
    box.y1 = std::max(box.y1, lat);
  }
  if (std::isfinite(lon)) {
    box.x0 = std::min(box.x0, lon);
    box.x1 = std::max(box.x1, lon);
  }
}

// box widened to the finite coordinates of the n points at p (as the file holds them).
void widen_box(const std::uint8_t* p, int n, RunBox& box) {
  int i = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little && POINT_LAT == 0 && POINT_LON == 4 &&
                POINT_BYTES == 2 * sizeof(float)) {
    // Two points a register as the file holds them (latitude, longitude, latitude,
    // longitude), eight points a step in four registers of their own. A coordinate not
    // finite is made not a number (v + v * 0), which min and max pass over: they keep
    // their second operand, the box so far.
    const __m128 zero = _mm_setzero_ps();
    const auto finite = [zero](__m128 v) { return _mm_add_ps(v, _mm_mul_ps(v, zero)); };
    const auto at = [p](int k) {
      return _mm_loadu_ps(
          reinterpret_cast<const float*>(p + static_cast<std::size_t>(k) * POINT_BYTES));
    };
    __m128 l0 = _mm_setr_ps(box.y0, box.x0, box.y0, box.x0), l1 = l0, l2 = l0, l3 = l0;
    __m128 h0 = _mm_setr_ps(box.y1, box.x1, box.y1, box.x1), h1 = h0, h2 = h0, h3 = h0;
    for (; i + 8 <= n; i += 8) {
      const __m128 a = finite(at(i)), b = finite(at(i + 2));
      const __m128 c = finite(at(i + 4)), d = finite(at(i + 6));
      l0 = _mm_min_ps(a, l0);
      h0 = _mm_max_ps(a, h0);
      l1 = _mm_min_ps(b, l1);
      h1 = _mm_max_ps(b, h1);
      l2 = _mm_min_ps(c, l2);
      h2 = _mm_max_ps(c, h2);
      l3 = _mm_min_ps(d, l3);
      h3 = _mm_max_ps(d, h3);
    }
    for (; i + 2 <= n; i += 2) {
      const __m128 v = finite(at(i));
      l0 = _mm_min_ps(v, l0);
      h0 = _mm_max_ps(v, h0);
    }
    __m128 lo = _mm_min_ps(_mm_min_ps(l0, l1), _mm_min_ps(l2, l3));
    __m128 hi = _mm_max_ps(_mm_max_ps(h0, h1), _mm_max_ps(h2, h3));
    lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
    hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
    box.y0 = _mm_cvtss_f32(lo);
    box.x0 = _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, 1));
    box.y1 = _mm_cvtss_f32(hi);
    box.x1 = _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, 1));
  }
#endif
  for (; i < n; ++i) widen_by(p + static_cast<std::size_t>(i) * POINT_BYTES, box);
}

}  // namespace

void RunSpans::start(int n) {
  last_part_ = RecordBlocks::parts_of(n) - 1;
  std::fill(boxes_, boxes_ + last_part_ + 1, NO_BOX);
}

void RunSpans::add(const std::uint8_t* p, int from, int take) {
  constexpr int BLOCK = RecordBlocks::PART_POINTS;
  // Part by part: the points of part k from these, the first of a part (but the first
  // part's) also the end of the part before it.
  for (int i = 0; i < take;) {
    const int q = from + i;
    const int k = std::min(q / BLOCK, last_part_);
    const int end = k == last_part_ ? take : std::min(take, (k + 1) * BLOCK - from);
    const std::uint8_t* const at = p + static_cast<std::size_t>(i) * POINT_BYTES;
    if (q == k * BLOCK && k > 0) widen_by(at, boxes_[k - 1]);
    widen_box(at, end - i, boxes_[k]);
    i = end;
  }
}

void RunNotes::reset(std::size_t segments, std::size_t parts) {
  counts_.assign(segments, UNNOTED);
  part_.assign(segments, 0);
  at_.assign(segments, 0);
  boxes_.assign(parts, {});
}

void RunNotes::note(std::size_t part, std::size_t s, int n, const RunSpans* spans) {
  counts_[s] = n;
  if (spans == nullptr) return;
  std::vector<RunBox>& to = boxes_[part];
  part_[s] = static_cast<std::uint32_t>(part);
  at_[s] = static_cast<std::uint32_t>(to.size());
  to.insert(to.end(), spans->boxes(), spans->boxes() + spans->parts());
}

RecordBlocks::RecordBlocks(const Dataset& data, const std::vector<bool>& picked, RunNotes* notes) {
  const std::vector<DatasetSegment>& segments = data.segments();
  at_.assign(segments.size(), nullptr);
  count_.assign(segments.size(), 0);
  by_header_.assign(segments.size(), 0);
  header_.assign(segments.size(), NO_BOX);
  if (static_cast<std::size_t>(data.parts()) > MOST_PARTS) return;
  const auto noted = [&](std::size_t s) {
    return notes != nullptr && notes->counts_[s] != RunNotes::UNNOTED;
  };
  // The point file is read only for records the notes do not hold.
  bool unnoted = false;
  for (std::size_t s = 0; s < segments.size() && !unnoted; ++s) unnoted = picked[s] && !noted(s);
  std::vector<std::unique_ptr<PointFile>> files;
  if (unnoted) {
    for (int part = 0; part < data.parts(); ++part) {
      files.push_back(std::make_unique<PointFile>());
      data.open_points(*files.back(), part);
    }
  }
  const auto reader = [&](const DatasetSegment& seg) -> const DatasetReader& {
    return files[static_cast<std::size_t>(seg.part)]->reader();
  };
  const int threads = static_cast<int>(
      std::clamp<std::int64_t>(data.point_bytes() / BYTES_PER_THREAD, 1, host::usable_cores()));
  // The counts first: the runs' places.
  std::vector<int> counts(segments.size(), -1);
  std::atomic<std::size_t> next{0};
  if (unnoted) {
    host::run_on_threads(threads, [&](int) {
      for (std::size_t s = next++; s < segments.size(); s = next++) {
        if (!picked[s] || noted(s)) continue;
        const DatasetSegment& seg = segments[s];
        const DatasetReader& in = reader(seg);
        std::uint8_t head[RECORD_HEAD_BYTES];
        if (in.read_at(seg.h.offset, head, RECORD_HEAD_BYTES) != RECORD_HEAD_BYTES) continue;
        const int n = load_i16le(head + RECORD_COUNT);
        if (seg.h.offset + record_size(n) <= in.size()) counts[s] = n;
      }
    });
  }
  // The boxes of the records noted stay where the notes hold them; those read here, in
  // one list of their own, in the order of the segments.
  if (notes != nullptr) held_ = std::move(notes->boxes_);
  std::vector<std::size_t> own_first(unnoted ? segments.size() : 0, 0);
  std::size_t own = 0;
  static constexpr RunBox NO_RUNS = NO_BOX;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const bool from_notes = picked[s] && noted(s);
    if (from_notes) counts[s] = notes->counts_[s];
    if (counts[s] < 0) continue;
    const int n = counts[s];
    count_[s] = n;
    const SegmentHeader& h = segments[s].h;
    by_header_[s] = runs_of(n) == 1 && h.lat_lo <= h.lat_hi;
    header_[s] = {h.lon_lo, h.lon_hi, h.lat_lo, h.lat_hi};
    at_[s] = &NO_RUNS;
    if (n < 2) continue;
    if (from_notes) {
      at_[s] = held_[notes->part_[s]].data() + notes->at_[s];
    } else {
      own_first[s] = own;
      own += static_cast<std::size_t>(parts_of(n));
    }
  }
  if (!unnoted) return;
  held_.emplace_back(own, NO_BOX);
  RunBox* const read = held_.back().data();
  next = 0;
  host::run_on_threads(threads, [&](int) {
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(READ_POINTS * POINT_BYTES);
    // Kept here and stored once the record is read: neighbouring records' runs share
    // cache lines, and other threads write those.
    RunSpans spans;
    for (std::size_t s = next++; s < segments.size(); s = next++) {
      const int n = counts[s];
      if (n < 2 || (picked[s] && noted(s))) continue;
      const DatasetSegment& seg = segments[s];
      const DatasetReader& in = reader(seg);
      spans.start(n);
      bool whole = true;
      const std::int64_t points = seg.h.offset + static_cast<std::int64_t>(RECORD_HEAD_BYTES);
      for (int from = 0; from < n;) {
        const int take = std::min<int>(n - from, static_cast<int>(READ_POINTS));
        const std::size_t want = static_cast<std::size_t>(take) * POINT_BYTES;
        if (in.read_at(points + static_cast<std::int64_t>(from) * POINT_BYTES, bytes.get(), want) !=
            want) {
          whole = false;  // the file shrank: its reader meets that
          break;
        }
        spans.add(bytes.get(), from, take);
        from += take;
      }
      if (!whole) {
        at_[s] = nullptr;
        continue;
      }
      std::copy(spans.boxes(), spans.boxes() + spans.parts(), read + own_first[s]);
      at_[s] = read + own_first[s];
    }
  });
}
