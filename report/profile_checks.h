// The checks along one profile line, as the profile editor would show them: the runs of
// curve samples that leave their bracket (overshoots) and neighbouring crossings whose Z
// differ by more than the contour interval (level jumps).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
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

// Level jumps gathered over many lines, and for every segment the levels of its
// neighbours along them. Once the loose ends are known (finish), a jump across a stretch
// where a level in between stops (a hole in the data, the rim, a gap) is no jump; a
// segment whose every neighbour implies one other level is a wrong level (one finding,
// in place of the jumps it makes); the other jumps are one finding per pair of segments.
class LevelJumps {
 public:
  void add_line(const LineProfile& p, bool on_latitude, float line_at, double interval);
  // explained: segments (sorted) whose course is faulty (they cross other segments or
  // themselves, or spike): the jumps beside them are the same fault.
  // outline: where the data are, when known; a stretch then is no jump exactly where it
  // meets the outline (else where a level between stops near it).
  void finish(const std::vector<LooseEnd>& loose, const std::vector<std::int32_t>& explained,
              const DataOutline* outline, const ReportView& view, double interval, unsigned wanted,
              std::vector<Finding>& out);

 private:
  struct Stretch {
    std::int32_t a, b;  // segments of the crossings, in the line's order
    float za, zb;
    float pos_a, pos_b;
    float line_at;
    bool on_latitude;
    bool wide;  // half as long again as the stretches beside it: room for a missing line
  };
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
                     float flex, std::vector<Finding>& out);
// A line too long to fit (no overshoots, and check_line says false).
bool too_long_to_fit(const LineProfile& p);
