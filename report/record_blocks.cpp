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
constexpr int MOST_RUNS = INT16_MAX / RecordBlocks::BLOCK_POINTS + 1;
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

RecordBlocks::RecordBlocks(const Dataset& data, const std::vector<bool>& picked) {
  const std::vector<DatasetSegment>& segments = data.segments();
  first_.assign(segments.size(), NONE);
  count_.assign(segments.size(), 0);
  if (static_cast<std::size_t>(data.parts()) > MOST_PARTS) return;
  std::vector<std::unique_ptr<PointFile>> files;
  for (int part = 0; part < data.parts(); ++part) {
    files.push_back(std::make_unique<PointFile>());
    data.open_points(*files.back(), part);
  }
  const int threads = static_cast<int>(
      std::clamp<std::int64_t>(data.point_bytes() / BYTES_PER_THREAD, 1, host::usable_cores()));
  const auto reader = [&](const DatasetSegment& seg) -> const DatasetReader& {
    return files[static_cast<std::size_t>(seg.part)]->reader();
  };
  // The counts first: the runs' places.
  std::vector<int> counts(segments.size(), -1);
  std::atomic<std::size_t> next{0};
  host::run_on_threads(threads, [&](int) {
    for (std::size_t s = next++; s < segments.size(); s = next++) {
      if (!picked[s]) continue;
      const DatasetSegment& seg = segments[s];
      const DatasetReader& in = reader(seg);
      std::uint8_t head[RECORD_HEAD_BYTES];
      if (in.read_at(seg.h.offset, head, RECORD_HEAD_BYTES) != RECORD_HEAD_BYTES) continue;
      const int n = load_i16le(head + RECORD_COUNT);
      if (seg.h.offset + record_size(n) <= in.size()) counts[s] = n;
    }
  });
  std::size_t runs = 0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (counts[s] < 0) continue;
    first_[s] = static_cast<std::uint32_t>(runs);
    count_[s] = counts[s];
    runs += static_cast<std::size_t>(runs_of(counts[s]));
  }
  lo_.assign(runs, std::numeric_limits<float>::infinity());
  hi_.assign(runs, -std::numeric_limits<float>::infinity());
  next = 0;
  host::run_on_threads(threads, [&](int) {
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(READ_POINTS * POINT_BYTES);
    for (std::size_t s = next++; s < segments.size(); s = next++) {
      const int n = counts[s];
      if (n < 2) continue;
      const DatasetSegment& seg = segments[s];
      const int last_run = runs_of(n) - 1;
      // A record of one run: the header's box already bounds which bands read it.
      if (last_run == 0 && seg.h.lat_lo <= seg.h.lat_hi) {
        lo_[first_[s]] = seg.h.lat_lo;
        hi_[first_[s]] = seg.h.lat_hi;
        continue;
      }
      const DatasetReader& in = reader(seg);
      // Kept here and stored once the record is read: neighbouring records' runs share
      // cache lines, and other threads write those.
      float lo[MOST_RUNS], hi[MOST_RUNS];
      std::fill(lo, lo + last_run + 1, std::numeric_limits<float>::infinity());
      std::fill(hi, hi + last_run + 1, -std::numeric_limits<float>::infinity());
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
        const std::uint8_t* at = bytes.get() + POINT_LAT;
        // Run by run: the points of run k from this read, the first of a run (but the
        // first run's) also the end of the run before it.
        for (int i = 0; i < take;) {
          const int p = from + i;
          const int k = std::min(p / BLOCK_POINTS, last_run);
          const int end = k == last_run ? take : std::min(take, (k + 1) * BLOCK_POINTS - from);
          if (p == k * BLOCK_POINTS && k > 0) {
            const float lat = load_f32le(at + static_cast<std::size_t>(i) * POINT_BYTES);
            if (std::isfinite(lat)) {
              lo[k - 1] = std::min(lo[k - 1], lat);
              hi[k - 1] = std::max(hi[k - 1], lat);
            }
          }
          widen_span(bytes.get() + static_cast<std::size_t>(i) * POINT_BYTES, end - i, lo[k], hi[k]);
          i = end;
        }
        from += take;
      }
      if (!whole) {
        first_[s] = NONE;
        continue;
      }
      std::copy(lo, lo + last_run + 1, lo_.data() + first_[s]);
      std::copy(hi, hi + last_run + 1, hi_.data() + first_[s]);
    }
  });
}
