#include "report/profile_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "section/curve_span.h"
#include "section/spline.h"

namespace {

constexpr std::size_t MAX_NODES = std::numeric_limits<std::int16_t>::max();

// The fit nodes around x as the spline's bisection finds them: the last node at or
// below x, but never the last node itself.
int bracket_node(const std::vector<float>& xa, float x) {
  const auto above = std::upper_bound(xa.begin(), xa.end(), x);
  const int k = static_cast<int>(above - xa.begin()) - 1;
  return std::clamp(k, 0, static_cast<int>(xa.size()) - 2);
}

// How far value lies beyond the bracket lo..hi (within tol of a flat one).
float beyond(float value, float lo, float hi, float tol) {
  if (lo == hi) return std::fabs(value - lo) - tol;
  const float top = std::max(lo, hi), bottom = std::min(lo, hi);
  return value > top ? value - top : bottom - value;
}

}  // namespace

std::vector<OvershootRun> overshoot_runs(const LineProfile& p, float tol, float flex) {
  std::vector<OvershootRun> runs;
  if (p.pos.size() < 3 || p.fit_pos.size() > MAX_NODES || p.pos.size() > MAX_NODES) return runs;
  const auto n = static_cast<std::int16_t>(p.fit_pos.size());
  std::vector<float> y2(p.fit_pos.size() + 1), work(p.fit_pos.size() + 1);
  spline(p.fit_pos.data(), p.fit_z.data(), n, y2.data(), work.data(), flex);
  const CurveSpan span = curve_span(p.pos.data(), static_cast<std::int16_t>(p.pos.size()));
  bool open = false;
  for (int j = 0; j < CURVE_SAMPLES; ++j) {
    const float x = span.sample(j);
    float value = 0, dist = 0;
    const int r =
        splint_bracket(p.fit_pos.data(), p.fit_z.data(), y2.data(), n, x, value, dist, tol);
    // A curve of no number (nodes at one position) overshoots nothing.
    if (r >= 0 || !std::isfinite(value)) {
      open = false;
      continue;
    }
    const int node = bracket_node(p.fit_pos, x);
    const float excess = beyond(value, p.fit_z[node], p.fit_z[node + 1], tol);
    if (!open || runs.back().node != node) {
      runs.push_back({j, j, node, j, value, excess});
      open = true;
      continue;
    }
    OvershootRun& run = runs.back();
    run.last = j;
    if (excess > run.excess) {
      run.at = j;
      run.excess = excess;
      run.extreme = value;
    }
  }
  return runs;
}

void LevelJumps::add_line(const LineProfile& p, bool on_latitude, float line_at, double interval) {
  if (p.pos.size() < 3) return;  // no profile is shown
  for (std::size_t i = 0; i + 1 < p.pos.size(); ++i) {
    const double dz = std::fabs(static_cast<double>(p.z[i + 1]) - p.z[i]);
    if (!(dz > interval)) continue;
    const std::int32_t a = p.segment[i], b = p.segment[i + 1];
    auto [it, fresh] = by_pair_.try_emplace({std::min(a, b), std::max(a, b)});
    Finding& f = it->second;
    if (!fresh) {
      ++f.profiles;
      continue;
    }
    f.kind = FindingKind::level_jump;
    const double mid = (static_cast<double>(p.pos[i]) + p.pos[i + 1]) * 0.5;
    f.lat = on_latitude ? line_at : mid;
    f.lon = on_latitude ? mid : line_at;
    f.segment_a = a;
    f.segment_b = b;
    f.z_a = p.z[i];
    f.z_b = p.z[i + 1];
    f.size = static_cast<float>(dz);
    f.on_latitude = on_latitude;
    f.line_at = line_at;
    f.from = p.pos[i];
    f.to = p.pos[i + 1];
  }
}

void LevelJumps::append_to(std::vector<Finding>& out) const {
  for (const auto& [pair, f] : by_pair_) out.push_back(f);
}

bool check_line(const LineProfile& p, bool on_latitude, float line_at, double interval,
                float flex, std::vector<Finding>& out, LevelJumps& jumps) {
  jumps.add_line(p, on_latitude, line_at, interval);
  if (p.pos.size() > MAX_NODES) return false;
  const CurveSpan span = p.pos.size() >= 3
                             ? curve_span(p.pos.data(), static_cast<std::int16_t>(p.pos.size()))
                             : CurveSpan{};
  for (const OvershootRun& run : overshoot_runs(p, static_cast<float>(interval), flex)) {
    Finding f;
    f.kind = FindingKind::overshoot;
    f.on_latitude = on_latitude;
    f.line_at = line_at;
    f.from = span.sample(run.first);
    f.to = span.sample(run.last);
    const float peak = span.sample(run.at);
    f.lat = on_latitude ? line_at : peak;
    f.lon = on_latitude ? peak : line_at;
    // The crossings of the bracket: the shown ones at the two nodes.
    const float pa = p.fit_pos[run.node], pb = p.fit_pos[run.node + 1];
    const auto at = [&p](float pos, float z) {
      // A node is the only shown crossing at its position.
      const auto it = std::lower_bound(p.pos.begin(), p.pos.end(), pos);
      const auto i = static_cast<std::size_t>(it - p.pos.begin());
      return i < p.pos.size() && p.z[i] == z ? p.segment[i] : std::int32_t{-1};
    };
    f.pos_a = pa;
    f.pos_b = pb;
    f.z_a = p.fit_z[run.node];
    f.z_b = p.fit_z[run.node + 1];
    f.segment_a = at(pa, f.z_a);
    f.segment_b = at(pb, f.z_b);
    f.extreme = run.extreme;
    f.size = run.excess;
    out.push_back(f);
  }
  return true;
}
