#include "report/record_blocks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "dataset/dataset_layout.h"
#include "host/cpu_cores.h"
#include "host/worker_threads.h"

namespace {

constexpr std::int64_t BYTES_PER_THREAD = 4 << 20;
constexpr std::size_t MOST_PARTS = 64;  // a set of more tiles is read whole, band by band
constexpr int MOST_RUNS = INT16_MAX / RecordBlocks::BLOCK_POINTS + 1;
constexpr std::size_t READ_POINTS = 16 * RecordBlocks::BLOCK_POINTS;  // 64 KB a read

}  // namespace

RecordBlocks::RecordBlocks(const Dataset& data, const std::vector<bool>& picked) {
  const std::vector<DatasetSegment>& segments = data.segments();
  first_.assign(segments.size(), NONE);
  runs_.assign(segments.size(), 0);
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
    runs_[s] = runs_of(counts[s]);
    runs += static_cast<std::size_t>(runs_[s]);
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
      const DatasetReader& in = reader(seg);
      const int last_run = runs_of(n) - 1;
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
          float l = lo[k], h = hi[k];
          for (; i < end; ++i) {
            const float lat = load_f32le(at + static_cast<std::size_t>(i) * POINT_BYTES);
            if (!std::isfinite(lat)) continue;
            l = std::min(l, lat);
            h = std::max(h, lat);
          }
          lo[k] = l;
          hi[k] = h;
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
