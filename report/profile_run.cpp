#include "report/profile_run.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>

#include "host/worker_threads.h"
#include "section/line_profile.h"

namespace {

constexpr std::size_t LINES_A_CLAIM = 4;              // lines a thread takes at once
constexpr std::size_t LEVELS_MOST_BYTES = 8 << 20;    // every thread's levels together
constexpr std::int64_t SEGMENTS_A_JOIN_SHARE = 1024;  // a thread's share of the join, at least

// Where one line left what it shows, in the room of the thread that checked it.
struct LineNote {
  int thread = 0;
  std::size_t stretch = 0, stretch_end = 0;
  std::size_t over = 0, over_end = 0;
  bool cut = false;
};

// One thread's room, kept from line to line: a line allocates nothing of its own, as
// every thread's allocations go through the one heap.
struct Room {
  std::vector<Crossing> crossings;
  LineProfile profile;
  OvershootRoom curve;
  std::vector<LevelJumps::Stretch> stretches;
  std::vector<Finding> overshoots;
};

}  // namespace

ProfileFindings check_profiles(std::vector<BundleReader>& readers, const ReportView& view,
                               std::int32_t segments, double interval, float flex,
                               bool overshoots, int most_threads) {
  const std::size_t lats = view.lats.size(), lines = lats + view.lons.size();
  const auto line_at = [&view, lats](std::size_t i) {
    return i < lats ? view.lats[i] : view.lons[i - lats];
  };
  // Each thread keeps levels for every segment: as many threads as that memory allows.
  const std::size_t level_room =
      std::max<std::size_t>(static_cast<std::size_t>(std::max(segments, 1)) * LevelJumps::level_bytes(), 1);
  const int threads = static_cast<int>(std::clamp<std::size_t>(
      std::min(lines / LINES_A_CLAIM, LEVELS_MOST_BYTES / level_room), 1,
      static_cast<std::size_t>(std::max(most_threads, 1))));
  std::vector<Room> rooms(static_cast<std::size_t>(threads));
  std::vector<LevelJumps> levels(static_cast<std::size_t>(threads));
  std::vector<LineNote> notes(lines);

  // Each line on whichever thread takes it.
  std::atomic<std::size_t> next{0};
  host::run_on_threads(threads, [&](int t) {
    Room& room = rooms[static_cast<std::size_t>(t)];
    LevelJumps& own = levels[static_cast<std::size_t>(t)];
    for (std::size_t first = next.fetch_add(LINES_A_CLAIM); first < lines;
         first = next.fetch_add(LINES_A_CLAIM)) {
      for (std::size_t i = first; i < std::min(lines, first + LINES_A_CLAIM); ++i) {
        const bool lat = i < lats;
        LineNote& note = notes[i];
        note.thread = t;
        BundleReader::take(readers, lat, lat ? i : i - lats, room.crossings);
        order_line(room.crossings, room.profile);
        const LineProfile& p = room.profile;
        own.add_levels(p, interval);
        note.stretch = room.stretches.size();
        LevelJumps::line_stretches(p, lat, line_at(i), interval, room.stretches);
        note.stretch_end = room.stretches.size();
        note.over = room.overshoots.size();
        if (overshoots) {
          line_overshoots(p, lat, line_at(i), interval, flex, room.overshoots, &room.curve);
          note.cut = too_long_to_fit(p);
        }
        note.over_end = room.overshoots.size();
      }
    }
  });

  // The threads' levels joined, each thread its own range of segments.
  ProfileFindings found;
  found.jumps.make_room(segments);
  const int join_threads = static_cast<int>(
      std::clamp<std::int64_t>(segments / SEGMENTS_A_JOIN_SHARE, 1, threads));
  host::run_on_threads(join_threads, [&](int t) {
    const auto lo = static_cast<std::int32_t>(std::int64_t{segments} * t / join_threads);
    const auto hi = static_cast<std::int32_t>(std::int64_t{segments} * (t + 1) / join_threads);
    found.jumps.join_levels(levels, lo, hi);
  });

  // The rest in the lines' order.
  for (std::size_t i = 0; i < lines; ++i) {
    const LineNote& note = notes[i];
    const Room& room = rooms[static_cast<std::size_t>(note.thread)];
    found.jumps.add_stretches(std::span(room.stretches.data() + note.stretch,
                                        note.stretch_end - note.stretch));
    found.overshoots.insert(found.overshoots.end(),
                            room.overshoots.begin() + static_cast<std::ptrdiff_t>(note.over),
                            room.overshoots.begin() + static_cast<std::ptrdiff_t>(note.over_end));
    if (note.cut) (i < lats ? found.cut_lat : found.cut_lon).push_back(line_at(i));
  }
  readers.clear();
  return found;
}
