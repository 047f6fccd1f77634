#include "report/profile_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>

#include "host/saturating_cast.h"
#include "section/curve_span.h"
#include "section/spline.h"

namespace {

constexpr std::size_t MAX_NODES = std::numeric_limits<std::int16_t>::max();
// A jump's stretch this many times as long as those beside it is wide.
constexpr double WIDE_STRETCH = 1.5;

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
  OvershootRoom room;
  overshoot_runs(p, tol, flex, room);
  return std::move(room.runs);
}

void overshoot_runs(const LineProfile& p, float tol, float flex, OvershootRoom& room) {
  std::vector<OvershootRun>& runs = room.runs;
  runs.clear();
  if (p.pos.size() < 3 || p.fit_pos.size() > MAX_NODES || p.pos.size() > MAX_NODES) return;
  const auto n = static_cast<std::int16_t>(p.fit_pos.size());
  // Both as the spline is handed them fresh: it reads no more than it writes first.
  room.y2.assign(p.fit_pos.size() + 1, 0);
  room.work.assign(p.fit_pos.size() + 1, 0);
  std::vector<float>& y2 = room.y2;
  std::vector<float>& work = room.work;
  spline(p.fit_pos.data(), p.fit_z.data(), n, y2.data(), work.data(), flex);
  const CurveSpan span = curve_span(p.pos.data(), static_cast<std::int16_t>(p.pos.size()));
  std::array<float, CURVE_SAMPLES> xs;
  for (int j = 0; j < CURVE_SAMPLES; ++j) xs[j] = span.sample(j);
  std::array<CurveSample, CURVE_SAMPLES> samples;
  splint_bracket_all(p.fit_pos.data(), p.fit_z.data(), y2.data(), n, xs.data(), CURVE_SAMPLES,
                     samples.data(), tol);
  bool open = false;
  for (int j = 0; j < CURVE_SAMPLES; ++j) {
    const float x = xs[j];
    const float value = samples[j].value;
    const int r = samples[j].verdict;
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
}

void LevelJumps::neighbour(std::int32_t s, float z) {
  if (s < 0) return;
  const auto i = static_cast<std::size_t>(s);
  if (i >= neighbours_.size()) neighbours_.resize(i + 1);
  neighbours_[i].add(z);
}

void LevelJumps::add_line(const LineProfile& p, bool on_latitude, float line_at, double interval) {
  add_levels(p, interval);
  line_stretches(p, on_latitude, line_at, interval, stretches_);
}

void LevelJumps::add_levels(const LineProfile& p, double interval) {
  if (p.pos.size() < 3) return;  // no profile is shown
  for (std::size_t i = 0; i < p.pos.size(); ++i) {
    const std::int32_t s = p.segment[i];
    if (s < 0) continue;
    const auto k = static_cast<std::size_t>(s);
    if (k >= level_.size()) level_.resize(k + 1, 0);
    level_[k] = p.z[i];
  }
  for (std::size_t i = 0; i + 1 < p.pos.size(); ++i) {
    const double dz = std::fabs(static_cast<double>(p.z[i + 1]) - p.z[i]);
    // A segment beside itself (a hilltop, a bend) says nothing of its level.
    if (!(dz > interval) && p.segment[i] != p.segment[i + 1]) {
      neighbour(p.segment[i], p.z[i + 1]);
      neighbour(p.segment[i + 1], p.z[i]);
    }
  }
}

std::size_t LevelJumps::level_bytes() { return sizeof(float) + sizeof(Neighbours); }

void LevelJumps::make_room(std::int32_t segments) {
  const auto n = static_cast<std::size_t>(std::max(segments, 0));
  if (level_.size() < n) level_.resize(n, 0);
  if (neighbours_.size() < n) neighbours_.resize(n);
}

void LevelJumps::join_levels(std::span<const LevelJumps> parts, std::int32_t lo, std::int32_t hi) {
  // A segment's level is its Z wherever it is set (0 where not), and its neighbours' Z
  // come from whole numbers (no NaN, no -0): any order of the lines gives the same.
  for (const LevelJumps& part : parts) {
    const auto end = std::min<std::size_t>(static_cast<std::size_t>(hi), part.level_.size());
    for (auto k = static_cast<std::size_t>(lo); k < end; ++k) {
      if (part.level_[k] != 0) level_[k] = part.level_[k];
    }
    const auto ends = std::min<std::size_t>(static_cast<std::size_t>(hi), part.neighbours_.size());
    for (auto k = static_cast<std::size_t>(lo); k < ends; ++k) {
      const Neighbours& n = part.neighbours_[k];
      if (!n.any) continue;
      Neighbours& to = neighbours_[k];
      to.add(n.lo);
      to.add(n.hi);
    }
  }
}

void LevelJumps::add_stretches(std::span<const Stretch> stretches) {
  stretches_.insert(stretches_.end(), stretches.begin(), stretches.end());
}

void LevelJumps::line_stretches(const LineProfile& p, bool on_latitude, float line_at,
                                double interval, std::vector<Stretch>& out) {
  if (p.pos.size() < 3) return;  // no profile is shown
  for (std::size_t i = 0; i + 1 < p.pos.size(); ++i) {
    const double dz = std::fabs(static_cast<double>(p.z[i + 1]) - p.z[i]);
    if (!(dz > interval)) continue;
    // A missing contour leaves a stretch as wide as two; a wrong level one as wide as
    // the stretches beside it.
    double beside = 0;
    int n = 0;
    if (i > 0) {
      beside += static_cast<double>(p.pos[i]) - p.pos[i - 1];
      ++n;
    }
    if (i + 2 < p.pos.size()) {
      beside += static_cast<double>(p.pos[i + 2]) - p.pos[i + 1];
      ++n;
    }
    const double length = static_cast<double>(p.pos[i + 1]) - p.pos[i];
    const bool wide = n > 0 && length > WIDE_STRETCH * beside / n;
    out.push_back({p.segment[i], p.segment[i + 1], p.z[i], p.z[i + 1], p.pos[i], p.pos[i + 1],
                   line_at, on_latitude, wide});
  }
}

namespace {

// Loose ends in square cells, to find those near a stretch.
class EndIndex {
 public:
  static constexpr double SIDE = 16;  // pixels
  explicit EndIndex(const std::vector<LooseEnd>& ends) : ends_(ends) {
    for (std::size_t i = 0; i < ends.size(); ++i)
      cells_[key(cell(ends[i].at.x), cell(ends[i].at.y))].push_back(i);
  }
  // Whether a loose end with Z strictly between lo and hi lies within r of c.
  bool stops_between(const PixelPoint& c, double r, float lo, float hi) const {
    const std::int64_t x0 = cell(c.x - r), x1 = cell(c.x + r);
    const std::int64_t y0 = cell(c.y - r), y1 = cell(c.y + r);
    for (std::int64_t cy = y0; cy <= y1; ++cy) {
      for (std::int64_t cx = x0; cx <= x1; ++cx) {
        const auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        for (std::size_t i : it->second) {
          const LooseEnd& e = ends_[i];
          if (!e.on_outline && e.z > lo && e.z < hi && std::hypot(e.at.x - c.x, e.at.y - c.y) <= r)
            return true;
        }
      }
    }
    return false;
  }

 private:
  // Saturated: a view of almost no extent makes the number too large to convert.
  static std::int64_t cell(double v) { return saturating_cast<std::int32_t>(std::floor(v / SIDE)); }
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
           static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
  }
  const std::vector<LooseEnd>& ends_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

constexpr double STRETCH_REACH_PIXELS = 3;  // beyond half the stretch
constexpr double STRETCH_REACH_MOST = 160;  // pixels

}  // namespace

void LevelJumps::finish(const std::vector<LooseEnd>& loose,
                        const std::vector<std::int32_t>& explained, const DataOutline* outline,
                        const ReportView& view, double interval, unsigned wanted,
                        std::vector<Finding>& out) {
  const auto faulty = [&explained](std::int32_t s) {
    return std::binary_search(explained.begin(), explained.end(), s);
  };
  const EndIndex index(loose);
  const auto px = [&view](const Stretch& s, float pos) {
    return s.on_latitude ? PixelPoint{pos / view.lon_per_pixel, s.line_at / view.lat_per_pixel}
                         : PixelPoint{s.line_at / view.lon_per_pixel, pos / view.lat_per_pixel};
  };
  std::vector<const Stretch*> jumps;
  for (const Stretch& s : stretches_) {
    if (faulty(s.a) || faulty(s.b)) continue;
    const PixelPoint a = px(s, s.pos_a), b = px(s, s.pos_b);
    const PixelPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const double r =
        std::min(std::hypot(a.x - b.x, a.y - b.y) / 2 + STRETCH_REACH_PIXELS, STRETCH_REACH_MOST);
    if ((outline != nullptr && outline->meets(a, b)) ||
        index.stops_between(mid, r, std::min(s.za, s.zb), std::max(s.za, s.zb)))
      continue;
    jumps.push_back(&s);
    neighbour(s.a, s.zb);
    neighbour(s.b, s.za);
  }
  // A wrong level: the levels its neighbours imply (each within an interval of all of
  // them) leave out its own.
  const auto implied = [&](std::int32_t s, float& level) {
    if (s < 0 || static_cast<std::size_t>(s) >= neighbours_.size()) return false;
    const Neighbours& n = neighbours_[static_cast<std::size_t>(s)];
    const double lo = n.hi - interval, hi = n.lo + interval;
    const double z = level_[static_cast<std::size_t>(s)];
    // Neighbours of one level only (the line at the data's edge, or a hilltop's) leave
    // a wrong level and a missing contour beside it alike: a jump, not a wrong level.
    if (!n.any || !(n.hi > n.lo) || lo > hi || (z >= lo && z <= hi)) return false;
    level = static_cast<float>(std::clamp(z, lo, hi));
    return true;
  };
  // Candidates, those whose neighbours pin the level closest first (neighbours on both
  // sides leave one level; on one side only, three), then the most shown; one whose
  // every jump is with a segment already taken as wrong, and right beside that one's
  // implied level, is no fault of its own.
  std::map<std::int32_t, std::vector<std::pair<std::int32_t, float>>> partners;  // and own Z
  std::map<std::int32_t, int> wide;  // a segment's wide jumps less its narrow ones
  for (const Stretch* s : jumps) {
    partners[s->a].emplace_back(s->b, s->za);
    partners[s->b].emplace_back(s->a, s->zb);
    wide[s->a] += s->wide ? 1 : -1;
    wide[s->b] += s->wide ? 1 : -1;
  }
  std::vector<std::tuple<float, std::size_t, std::int32_t>> candidates;  // width, shown, seg
  std::map<std::int32_t, float> levels;
  for (const auto& [seg, list] : partners) {
    float level = 0;
    // Jumps mostly across double-wide stretches: a contour missing beside it, which
    // leaves the same levels around as a wrong one would.
    if (wide[seg] > 0) continue;
    if (implied(seg, level)) {
      const Neighbours& n = neighbours_[static_cast<std::size_t>(seg)];
      candidates.emplace_back(n.hi - n.lo, list.size(), seg);
      levels[seg] = level;
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
    if (std::get<0>(x) != std::get<0>(y)) return std::get<0>(x) > std::get<0>(y);
    if (std::get<1>(x) != std::get<1>(y)) return std::get<1>(x) > std::get<1>(y);
    return std::get<2>(x) < std::get<2>(y);
  });
  std::map<std::int32_t, float> taken;  // segment: its implied level
  for (const auto& [width, n, seg] : candidates) {
    const auto& list = partners[seg];
    const bool explained_by_other = std::all_of(list.begin(), list.end(), [&](const auto& pz) {
      const auto it = taken.find(pz.first);
      return it != taken.end() &&
             std::fabs(static_cast<double>(it->second) - pz.second) <= interval;
    });
    if (!explained_by_other) taken[seg] = levels[seg];
  }
  const auto is_wrong = [&taken](std::int32_t seg, float& level) {
    const auto it = taken.find(seg);
    if (it == taken.end()) return false;
    level = it->second;
    return true;
  };
  std::map<std::int32_t, Finding> wrong;
  std::map<std::pair<std::int32_t, std::int32_t>, Finding> by_pair;
  for (const Stretch* s : jumps) {
    float level = 0;
    bool took = false;
    for (const auto& [seg, z, pos] :
         {std::tuple{s->a, s->za, s->pos_a}, std::tuple{s->b, s->zb, s->pos_b}}) {
      if (!is_wrong(seg, level)) continue;
      took = true;
      // Marked where the view shows it: a profile line reaches beyond a --box.
      if (!(s->on_latitude ? view.shows(s->line_at, pos) : view.shows(pos, s->line_at))) continue;
      auto [it, fresh] = wrong.try_emplace(seg);
      Finding& f = it->second;
      if (fresh) {
        f = finding_at(FindingKind::wrong_level, s->on_latitude ? s->line_at : pos,
                       s->on_latitude ? pos : s->line_at, seg, z, -1, level);
        f.has_z_b = true;  // the level the profile implies, of no segment
        f.on_line = true;
        f.on_latitude = s->on_latitude;
        f.line_at = s->line_at;
        f.from = f.to = pos;
      }
      ++f.profiles;
    }
    if (took) continue;
    const double middle = (static_cast<double>(s->pos_a) + s->pos_b) * 0.5;
    if (!(s->on_latitude ? view.shows(s->line_at, middle) : view.shows(middle, s->line_at)))
      continue;
    const std::int32_t a = s->a, b = s->b;
    auto [it, fresh] = by_pair.try_emplace({std::min(a, b), std::max(a, b)});
    Finding& f = it->second;
    ++f.profiles;
    // Marked on the narrowest of its stretches: where the two lines come closest, a
    // contour missing between them lies nearest the middle.
    const double per = s->on_latitude ? view.lon_per_pixel : view.lat_per_pixel;
    const double wide_px = std::fabs(static_cast<double>(s->pos_b) - s->pos_a) / per;
    if (!fresh && !(wide_px < f.extreme)) continue;
    f.extreme = static_cast<float>(wide_px);  // the narrowest so far, until the end
    f.kind = FindingKind::level_jump;
    const double mid = (static_cast<double>(s->pos_a) + s->pos_b) * 0.5;
    f.lat = s->on_latitude ? s->line_at : mid;
    f.lon = s->on_latitude ? mid : s->line_at;
    // The pair by segment number, whichever way this line meets them.
    const bool a_first = a <= b;
    f.segment_a = a_first ? a : b;
    f.segment_b = a_first ? b : a;
    f.z_a = a_first ? s->za : s->zb;
    f.z_b = a_first ? s->zb : s->za;
    f.has_z_b = true;
    f.size = static_cast<float>(std::fabs(static_cast<double>(s->zb) - s->za));
    f.has_size = true;
    f.on_line = true;
    f.on_latitude = s->on_latitude;
    f.line_at = s->line_at;
    f.from = s->pos_a;
    f.to = s->pos_b;
  }
  const auto wants = [wanted](FindingKind k) {
    return (wanted >> static_cast<unsigned>(k) & 1u) != 0;
  };
  if (wants(FindingKind::wrong_level)) {
    for (const auto& [seg, f] : wrong) out.push_back(f);
  }
  if (wants(FindingKind::level_jump)) {
    for (auto& [pair, f] : by_pair) {
      f.extreme = 0;
      out.push_back(f);
    }
  }
}

bool check_line(const LineProfile& p, bool on_latitude, float line_at, double interval, float flex,
                std::vector<Finding>* overshoots, LevelJumps& jumps) {
  jumps.add_line(p, on_latitude, line_at, interval);
  if (p.pos.size() > MAX_NODES) return false;
  if (overshoots == nullptr) return true;
  return line_overshoots(p, on_latitude, line_at, interval, flex, *overshoots);
}

bool too_long_to_fit(const LineProfile& p) {
  return p.pos.size() > MAX_NODES;
}

bool line_overshoots(const LineProfile& p, bool on_latitude, float line_at, double interval,
                     float flex, std::vector<Finding>& out, OvershootRoom* room) {
  if (p.pos.size() > MAX_NODES) return false;
  const CurveSpan span = p.pos.size() >= 3
                             ? curve_span(p.pos.data(), static_cast<std::int16_t>(p.pos.size()))
                             : CurveSpan{};
  OvershootRoom own;
  OvershootRoom& r = room != nullptr ? *room : own;
  overshoot_runs(p, static_cast<float>(interval), flex, r);
  for (const OvershootRun& run : r.runs) {
    Finding f;
    f.kind = FindingKind::overshoot;
    f.on_line = true;
    f.has_bracket = true;
    f.has_z_b = true;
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
