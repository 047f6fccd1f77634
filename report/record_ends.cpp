#include "report/record_ends.h"

#include <algorithm>
#include <atomic>

#include "dataset/dataset_layout.h"
#include "host/cpu_cores.h"
#include "host/worker_threads.h"

namespace {

constexpr std::size_t MOST_PARTS = 64;  // a set of more tiles is walked
// A record's head and up to four points: all a short record holds, the first two of a
// longer one. A longer one's last two points lie just before the next record's head.
constexpr std::int64_t FIRST = RECORD_HEAD_BYTES + 4 * POINT_BYTES;
constexpr std::int64_t LAST = 2 * POINT_BYTES;
// The bytes of records that lie close together come in one read: a read costs about what
// copying a kilobyte or two does, so a gap of up to GAP_BYTES is read rather than skipped.
constexpr std::int64_t WINDOW_BYTES = 16 << 10;
constexpr std::int64_t GAP_BYTES = 1 << 10;
constexpr std::int64_t READS_PER_THREAD = 128;  // fewer are not worth a thread's wake-up
constexpr std::size_t CLAIMS_PER_THREAD = 8;

// The points of a record, as RecordEnds keeps them: q from p (q < n).
void put_points(RecordEnds& e, int from, int n, const std::uint8_t* p) {
  for (int q = from; q < from + n; ++q, p += POINT_BYTES) {
    e.p[static_cast<std::size_t>(2 * q)] = load_f32le(p + POINT_LAT);
    e.p[static_cast<std::size_t>(2 * q + 1)] = load_f32le(p + POINT_LON);
  }
}

}  // namespace

bool read_record_ends(const Dataset& data, std::vector<RecordEnds>& out) {
  out.clear();
  const std::vector<DatasetSegment>& segments = data.segments();
  if (static_cast<std::size_t>(data.parts()) > MOST_PARTS) return false;
  const std::size_t count = segments.size();
  out.resize(count);
  const auto first_of_part = [&](std::size_t j) {
    return j == 0 || segments[j - 1].part != segments[j].part;
  };
  const auto last_of_part = [&](std::size_t j) {
    return j + 1 == count || segments[j + 1].part != segments[j].part;
  };
  // The count the header's offsets give a record that the next one follows; -1 when no
  // record's size puts the next where the header does.
  const auto spaced = [&](std::size_t j) -> std::int64_t {
    const std::int64_t d = std::int64_t{segments[j + 1].h.offset} - segments[j].h.offset -
                           static_cast<std::int64_t>(RECORD_HEAD_BYTES);
    return d >= 0 && d % static_cast<std::int64_t>(POINT_BYTES) == 0
               ? d / static_cast<std::int64_t>(POINT_BYTES)
               : -1;
  };

  // About one read per record where they are long, one per window where they are short.
  const std::int64_t bytes = data.point_bytes();
  const auto records = static_cast<std::int64_t>(count);
  const std::int64_t reads =
      bytes >= records * GAP_BYTES ? records : bytes / WINDOW_BYTES + data.parts();
  const int threads =
      static_cast<int>(std::clamp<std::int64_t>(reads / READS_PER_THREAD, 1, host::usable_cores()));
  const std::size_t per_claim =
      std::max<std::size_t>(1, count / (static_cast<std::size_t>(threads) * CLAIMS_PER_THREAD) + 1);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> refused{false};
  host::run_on_threads(threads, [&](int) {
    DatasetPoints files(data);  // a file of its own: threads sharing one contend for it
    std::uint8_t window[WINDOW_BYTES];
    for (std::size_t c = next++; c * per_claim < count && !refused; c = next++) {
      const std::size_t to = std::min(count, (c + 1) * per_claim);
      for (std::size_t j = c * per_claim; j < to && !refused;) {
        // The records from j whose bytes fit one window: each one's head and first
        // points, and the last two points of the record before it.
        const int part = segments[j].part;
        const DatasetReader& in = files.part(part).reader();
        const std::int64_t size = in.size();
        const auto range = [&](std::size_t k) {
          const std::int64_t o = segments[k].h.offset;
          return std::pair{first_of_part(k) ? o : o - LAST, std::min(o + FIRST, size)};
        };
        const std::int64_t at = range(j).first;
        std::int64_t end = range(j).second;
        std::size_t k = j + 1;
        for (; k < to && segments[k].part == part; ++k) {
          const auto [lo, hi] = range(k);
          if (lo < at || lo - end > GAP_BYTES || hi - at > WINDOW_BYTES) break;
          end = std::max(end, hi);
        }
        const auto want = static_cast<std::size_t>(end - at);
        if (at < 0 || in.read_at(at, window, want) != want) {
          refused = true;
          break;
        }
        for (; j < k; ++j) {
          const DatasetSegment& s = segments[j];
          const std::uint8_t* head = window + (s.h.offset - at);
          RecordEnds& e = out[j];
          e.count = load_i16le(head + RECORD_COUNT);
          const int n = e.count;
          const bool last = last_of_part(j);
          // The records follow each other from the start of their file: the walk from
          // record to record meets each where the one before it ends.
          if (end - s.h.offset < static_cast<std::int64_t>(RECORD_HEAD_BYTES) || n < 0 ||
              s.h.offset + record_size(n) > size || (!last && spaced(j) != n) ||
              (first_of_part(j) && s.h.offset != static_cast<std::int64_t>(COUNT_BYTES))) {
            refused = true;
            break;
          }
          put_points(e, 0, std::min(n, 4 - 2 * (n > 4)), head + RECORD_HEAD_BYTES);
          // The last two points of the record before, when its head did not hold them:
          // only this thread writes them then.
          if (!first_of_part(j) && spaced(j - 1) > 4) put_points(out[j - 1], 2, 2, head - LAST);
          if (n > 4 && last) {
            std::uint8_t tail[LAST];
            if (in.read_at(s.h.offset + record_size(n - 2), tail, LAST) != LAST) {
              refused = true;
              break;
            }
            put_points(e, 2, 2, tail);
          }
        }
      }
    }
  });
  if (refused) out.clear();
  return !refused;
}
