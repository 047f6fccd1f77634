// The checks along one profile line, as the profile editor would show them: the runs of
// curve samples that leave their bracket (overshoots) and neighbouring crossings whose Z
// differ by more than the contour interval (level jumps).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "report/data_outline.h"
#include "report/findings.h"
#include "report/open_ends.h"
#include "report/report_view.h"
#include "section/line_profile.h"

// One run of samples outside their bracket, by sample number (0..CURVE_SAMPLES-1).
struct OvershootRun {
  int first = 0, last = 0;
  int node = 0;  // the bracket: fit nodes node and node + 1
  int at = 0;    // the sample farthest out
  float extreme = 0, excess = 0;
};

// The overshoot runs of a line, for the flexibility flex with tol the bracket tolerance:
// the samples and tests of the profile editor's curve. Nothing for fewer than three
// shown crossings (no profile is shown) or a fit too long for the spline's counts.
std::vector<OvershootRun> overshoot_runs(const LineProfile& p, float tol, float flex);
// The room the curve of a line is worked in, kept from line to line by a thread that
// checks many.
struct OvershootRoom {
  std::vector<float> y2, work;
  std::vector<OvershootRun> runs;
};
// The same into room.runs.
void overshoot_runs(const LineProfile& p, float tol, float flex, OvershootRoom& room);

// Level jumps gathered over many lines, and for every segment the levels of its
// neighbours along them. Once the loose ends are known (finish), a jump across a stretch
// where a level in between stops (a hole in the data, the rim, a gap) is no jump; a
// segment whose every neighbour implies one other level is a wrong level (one finding,
// in place of the jumps it makes); the other jumps are one finding per pair of segments.
class LevelJumps {
 public:
  struct Stretch {
    std::int32_t a, b;  // segments of the crossings, in the line's order
    float za, zb;
    float pos_a, pos_b;
    float line_at;
    bool on_latitude;
    bool wide;  // half as long again as the stretches beside it: room for a missing line
  };

  void add_line(const LineProfile& p, bool on_latitude, float line_at, double interval);

  // add_line in parts, for lines checked on many threads. A line's stretches need no
  // state (line_stretches, on any thread), and are added in the lines' order
  // (add_stretches). Its levels and neighbours (add_levels) are the same in any order of
  // the lines: each thread adds those of its lines to a LevelJumps of its own, and the
  // parts are joined after, by threads each for its own range of segments lo <= s < hi
  // (join_levels, room made for every segment first by make_room). Lines of fewer than
  // three shown crossings (no profile is shown) add nothing.
  static void line_stretches(const LineProfile& p, bool on_latitude, float line_at,
                             double interval, std::vector<Stretch>& out);
  void add_stretches(std::span<const Stretch> stretches);
  void add_levels(const LineProfile& p, double interval);
  void make_room(std::int32_t segments);
  void join_levels(std::span<const LevelJumps> parts, std::int32_t lo, std::int32_t hi);
  // Memory a part's levels take for each segment.
  static std::size_t level_bytes();

  // explained: segments (sorted) whose course is faulty (they cross other segments or
  // themselves, or spike): the jumps beside them are the same fault.
  // outline: where the data are, when known; a stretch then is no jump exactly where it
  // meets the outline (else where a level between stops near it).
  void finish(const std::vector<LooseEnd>& loose, const std::vector<std::int32_t>& explained,
              const DataOutline* outline, const ReportView& view, double interval, unsigned wanted,
              std::vector<Finding>& out);

 private:
  struct Neighbours {
    float lo = 0, hi = 0;
    bool any = false;
    void add(float z) {
      lo = any ? std::min(lo, z) : z;
      hi = any ? std::max(hi, z) : z;
      any = true;
    }
  };
  void neighbour(std::int32_t s, float z);
  std::vector<Stretch> stretches_;
  std::vector<Neighbours> neighbours_;  // by segment
  std::vector<float> level_;            // by segment: its Z
};

// Everything one line shows: its overshoots of the spline of flexibility flex into
// overshoots (none when it is null), its jumps into jumps. False when the line was too
// long to fit.
bool check_line(const LineProfile& p, bool on_latitude, float line_at, double interval, float flex,
                std::vector<Finding>* overshoots, LevelJumps& jumps);

// The overshoots part of check_line alone, into out, with no state of its own: for lines
// checked on several threads at once, their jumps added in order after.
bool line_overshoots(const LineProfile& p, bool on_latitude, float line_at, double interval,
                     float flex, std::vector<Finding>& out, OvershootRoom* room = nullptr);
// A line too long to fit (no overshoots, and check_line says false).
bool too_long_to_fit(const LineProfile& p);
