// The checks along one profile line, as the profile editor would show them: the runs of
// curve samples that leave their bracket (overshoots) and neighbouring crossings whose Z
// differ by more than the contour interval (level jumps).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "section/line_profile.h"
#include "report/findings.h"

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

// Level jumps gathered over many lines: one finding per pair of segments.
class LevelJumps {
 public:
  void add_line(const LineProfile& p, bool on_latitude, float line_at, double interval);
  void append_to(std::vector<Finding>& out) const;

 private:
  std::map<std::pair<std::int32_t, std::int32_t>, Finding> by_pair_;
};

// Everything one line shows: its overshoots of the spline of flexibility flex into out,
// its jumps into jumps. False when the line was too long to fit.
bool check_line(const LineProfile& p, bool on_latitude, float line_at, double interval,
                float flex, std::vector<Finding>& out, LevelJumps& jumps);
