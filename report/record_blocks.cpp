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
    __m128 l[4], h[4];
    l[0] = l[1] = l[2] = l[3] = _mm_setr_ps(box.y0, box.x0, box.y0, box.x0);
    h[0] = h[1] = h[2] = h[3] = _mm_setr_ps(box.y1, box.x1, box.y1, box.x1);
    for (; i + 8 <= n; i += 8) {
      for (int r = 0; r < 4; ++r) {
        const __m128 v = finite(at(i + 2 * r));
        l[r] = _mm_min_ps(v, l[r]);
        h[r] = _mm_max_ps(v, h[r]);
      }
    }
    for (; i + 2 <= n; i += 2) {
      const __m128 v = finite(at(i));
      l[0] = _mm_min_ps(v, l[0]);
      h[0] = _mm_max_ps(v, h[0]);
    }
    __m128 lo = _mm_min_ps(_mm_min_ps(l[0], l[1]), _mm_min_ps(l[2], l[3]));
    __m128 hi = _mm_max_ps(_mm_max_ps(h[0], h[1]), _mm_max_ps(h[2], h[3]));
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
  last_run_ = RecordBlocks::runs_of(n) - 1;
  std::fill(boxes_, boxes_ + last_run_ + 1, NO_BOX);
}

void RunSpans::add(const std::uint8_t* p, int from, int take) {
  constexpr int BLOCK = RecordBlocks::BLOCK_POINTS;
  // Run by run: the points of run k from these, the first of a run (but the first run's)
  // also the end of the run before it.
  for (int i = 0; i < take;) {
    const int q = from + i;
    const int k = std::min(q / BLOCK, last_run_);
    const int end = k == last_run_ ? take : std::min(take, (k + 1) * BLOCK - from);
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
  to.insert(to.end(), spans->boxes(), spans->boxes() + spans->runs());
}

void RecordBlocks::store(std::size_t s, int n, const SegmentHeader& h, const RunBox* boxes) {
  const int runs = runs_of(n);
  const std::size_t first = first_[s];
  std::copy(boxes, boxes + runs, boxes_.data() + first);
  // A record of one run: the header's box already bounds which bands read it.
  const bool by_header = runs == 1 && h.lat_lo <= h.lat_hi;
  for (int k = 0; k < runs; ++k) {
    lo_[first + static_cast<std::size_t>(k)] = by_header ? h.lat_lo : boxes[k].y0;
    hi_[first + static_cast<std::size_t>(k)] = by_header ? h.lat_hi : boxes[k].y1;
  }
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
  boxes_.assign(runs, NO_BOX);
  // The runs of a record the notes hold.
  const auto from_notes = [&](std::size_t s, int n) {
    store(s, n, segments[s].h, notes->boxes_[notes->part_[s]].data() + notes->at_[s]);
  };
  if (!unnoted) {
    for (std::size_t s = 0; s < segments.size(); ++s) {
      if (counts[s] >= 2) from_notes(s, counts[s]);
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
      if (noted(s)) {
        from_notes(s, n);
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
      store(s, n, seg.h, spans.boxes());
    }
  });
}
