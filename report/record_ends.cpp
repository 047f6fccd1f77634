#include "report/record_ends.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "dataset/dataset_layout.h"
#include "host/cpu_cores.h"
#include "host/failure.h"
#include "host/worker_threads.h"

namespace {

constexpr std::size_t SEGMENTS_PER_CLAIM = 256;
constexpr std::size_t MOST_PARTS = 64;  // a set of more tiles is walked

}  // namespace

bool read_record_ends(const Dataset& data, std::vector<RecordEnds>& out) {
  out.clear();
  const std::vector<DatasetSegment>& segments = data.segments();
  if (static_cast<std::size_t>(data.parts()) > MOST_PARTS) return false;
  std::vector<std::unique_ptr<PointFile>> files;
  for (int part = 0; part < data.parts(); ++part) {
    files.push_back(std::make_unique<PointFile>());
    data.open_points(*files.back(), part);
  }
  out.resize(segments.size());
  // Each record's head and first points, then its last points; the chain of records is
  // checked once all are read.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> short_read{false};
  const std::size_t claims = (segments.size() + SEGMENTS_PER_CLAIM - 1) / SEGMENTS_PER_CLAIM;
  const int threads = static_cast<int>(
      std::clamp<std::size_t>(claims, 1, static_cast<std::size_t>(host::usable_cores())));
  host::run_on_threads(threads, [&](int) {
    // A record's head and up to four points: all a short record holds, the first two of
    // a longer one, whose last two are read after.
    constexpr std::size_t FIRST = RECORD_HEAD_BYTES + 4 * POINT_BYTES;
    std::uint8_t bytes[FIRST];
    for (std::size_t c = next++; c < claims && !short_read; c = next++) {
      const std::size_t to = std::min(segments.size(), (c + 1) * SEGMENTS_PER_CLAIM);
      for (std::size_t j = c * SEGMENTS_PER_CLAIM; j < to; ++j) {
        const DatasetSegment& s = segments[j];
        const DatasetReader& in = files[static_cast<std::size_t>(s.part)]->reader();
        const std::int64_t size = in.size();
        const auto first = static_cast<std::size_t>(
            std::clamp<std::int64_t>(size - s.h.offset, 0, static_cast<std::int64_t>(FIRST)));
        RecordEnds& e = out[j];
        if (first < RECORD_HEAD_BYTES || in.read_at(s.h.offset, bytes, first) != first ||
            (e.count = load_i16le(bytes + RECORD_COUNT)) < 0 ||
            s.h.offset + record_size(e.count) > size) {
          short_read = true;
          break;
        }
        const int n = e.count;
        const int head = std::min(n, 2);
        const int tail = n - head - std::max(n - 4, 0);
        const std::uint8_t* points = bytes + RECORD_HEAD_BYTES;
        if (n > 4) {
          // The last two points over the first two's place after them.
          const std::int64_t at = s.h.offset + record_size(n - 2);
          if (in.read_at(at, bytes + RECORD_HEAD_BYTES + 2 * POINT_BYTES, 2 * POINT_BYTES) !=
              2 * POINT_BYTES) {
            short_read = true;
            break;
          }
        }
        for (int q = 0; q < head + tail; ++q) {
          const std::uint8_t* p = points + static_cast<std::size_t>(q) * POINT_BYTES;
          e.p[static_cast<std::size_t>(2 * q)] = load_f32le(p + POINT_LAT);
          e.p[static_cast<std::size_t>(2 * q + 1)] = load_f32le(p + POINT_LON);
        }
      }
    }
  });
  // The walk from record to record meets each record where the one before it ends.
  bool agreed = !short_read;
  std::int64_t at = 0;
  int part = -1;
  for (std::size_t j = 0; agreed && j < segments.size(); ++j) {
    const DatasetSegment& s = segments[j];
    if (s.part != part) {
      part = s.part;
      at = static_cast<std::int64_t>(COUNT_BYTES);
    }
    agreed = s.h.offset == at;
    at += record_size(out[j].count);
  }
  if (!agreed) out.clear();
  return agreed;
}
