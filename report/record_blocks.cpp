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

constexpr float BIG = std::numeric_limits<float>::max();
constexpr float INF = std::numeric_limits<float>::infinity();

// lo, hi widened to the finite latitudes of the n points at p (as the file holds them).
void widen_span(const std::uint8_t* p, int n, float& lo, float& hi) {
  int i = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little && POINT_LAT == 0 &&
                POINT_BYTES == 2 * sizeof(float)) {
    // Four points at a time: their latitudes in the four lanes, those not finite made
    // the infinity that leaves the span as it is.
    const __m128 big = _mm_set1_ps(BIG), up = _mm_set1_ps(INF), down = _mm_set1_ps(-INF);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 l = _mm_set1_ps(lo), h = _mm_set1_ps(hi);
    for (; i + 4 <= n; i += 4) {
      const auto* f = reinterpret_cast<const float*>(p + static_cast<std::size_t>(i) * POINT_BYTES);
      const __m128 lat = _mm_shuffle_ps(_mm_loadu_ps(f), _mm_loadu_ps(f + 4), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 finite = _mm_cmple_ps(_mm_and_ps(lat, magnitude), big);
      l = _mm_min_ps(_mm_or_ps(_mm_and_ps(finite, lat), _mm_andnot_ps(finite, up)), l);
      h = _mm_max_ps(_mm_or_ps(_mm_and_ps(finite, lat), _mm_andnot_ps(finite, down)), h);
    }
    l = _mm_min_ps(l, _mm_movehl_ps(l, l));
    l = _mm_min_ps(l, _mm_shuffle_ps(l, l, 1));
    h = _mm_max_ps(h, _mm_movehl_ps(h, h));
    h = _mm_max_ps(h, _mm_shuffle_ps(h, h, 1));
    lo = _mm_cvtss_f32(l);
    hi = _mm_cvtss_f32(h);
  }
#endif
  for (; i < n; ++i) {
    const float lat = load_f32le(p + static_cast<std::size_t>(i) * POINT_BYTES + POINT_LAT);
    if (!std::isfinite(lat)) continue;
    lo = std::min(lo, lat);
    hi = std::max(hi, lat);
  }
}

}  // namespace

void RunSpans::start(int n) {
  last_run_ = RecordBlocks::runs_of(n) - 1;
  std::fill(lo_, lo_ + last_run_ + 1, INF);
  std::fill(hi_, hi_ + last_run_ + 1, -INF);
}

void RunSpans::add(const std::uint8_t* p, int from, int take) {
  constexpr int BLOCK = RecordBlocks::BLOCK_POINTS;
  const std::uint8_t* at = p + POINT_LAT;
  // Run by run: the points of run k from these, the first of a run (but the first run's)
  // also the end of the run before it.
  for (int i = 0; i < take;) {
    const int q = from + i;
    const int k = std::min(q / BLOCK, last_run_);
    const int end = k == last_run_ ? take : std::min(take, (k + 1) * BLOCK - from);
    if (q == k * BLOCK && k > 0) {
      const float lat = load_f32le(at + static_cast<std::size_t>(i) * POINT_BYTES);
      if (std::isfinite(lat)) {
        lo_[k - 1] = std::min(lo_[k - 1], lat);
        hi_[k - 1] = std::max(hi_[k - 1], lat);
      }
    }
    widen_span(p + static_cast<std::size_t>(i) * POINT_BYTES, end - i, lo_[k], hi_[k]);
    i = end;
  }
}

void RunNotes::reset(std::size_t segments, std::size_t parts) {
  counts_.assign(segments, UNNOTED);
  part_.assign(segments, 0);
  at_.assign(segments, 0);
  spans_.assign(parts, {});
}

void RunNotes::note(std::size_t part, std::size_t s, int n, const RunSpans* spans) {
  counts_[s] = n;
  if (spans == nullptr) return;
  std::vector<float>& to = spans_[part];
  part_[s] = static_cast<std::uint32_t>(part);
  at_[s] = static_cast<std::uint32_t>(to.size());
  to.insert(to.end(), spans->lo(), spans->lo() + spans->runs());
  to.insert(to.end(), spans->hi(), spans->hi() + spans->runs());
}

RecordBlocks::RecordBlocks(const Dataset& data, const std::vector<bool>& picked,
                           const RunNotes* notes) {
  const std::vector<DatasetSegment>& segments = data.segments();
  first_.assign(segments.size(), NONE);
  count_.assign(segments.size(), 0);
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
  std::size_t runs = 0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (picked[s] && noted(s)) counts[s] = notes->counts_[s];
    if (counts[s] < 0) continue;
    first_[s] = static_cast<std::uint32_t>(runs);
    count_[s] = counts[s];
    runs += static_cast<std::size_t>(runs_of(counts[s]));
  }
  lo_.assign(runs, INF);
  hi_.assign(runs, -INF);
  // The spans of a record of n points without a read: its header's, or the notes'.
  const auto spans_of = [&](std::size_t s, int n) {
    const DatasetSegment& seg = segments[s];
    // A record of one run: the header's box already bounds which bands read it.
    if (!RunSpans::needs_points(n, seg.h)) {
      lo_[first_[s]] = seg.h.lat_lo;
      hi_[first_[s]] = seg.h.lat_hi;
      return;
    }
    const auto k = static_cast<std::size_t>(runs_of(n));
    const float* from = notes->spans_[notes->part_[s]].data() + notes->at_[s];
    std::copy(from, from + k, lo_.data() + first_[s]);
    std::copy(from + k, from + 2 * k, hi_.data() + first_[s]);
  };
  if (!unnoted) {
    for (std::size_t s = 0; s < segments.size(); ++s) {
      if (counts[s] >= 2) spans_of(s, counts[s]);
    }
    return;
  }
  next = 0;
  host::run_on_threads(threads, [&](int) {
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(READ_POINTS * POINT_BYTES);
    // Kept here and stored once the record is read: neighbouring records' runs share
    // cache lines, and other threads write those.
    RunSpans spans;
    for (std::size_t s = next++; s < segments.size(); s = next++) {
      const int n = counts[s];
      if (n < 2) continue;
      const DatasetSegment& seg = segments[s];
      if (noted(s) || !RunSpans::needs_points(n, seg.h)) {
        spans_of(s, n);
        continue;
      }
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
        first_[s] = NONE;
        continue;
      }
      std::copy(spans.lo(), spans.lo() + spans.runs(), lo_.data() + first_[s]);
      std::copy(spans.hi(), spans.hi() + spans.runs(), hi_.data() + first_[s]);
    }
  });
}
