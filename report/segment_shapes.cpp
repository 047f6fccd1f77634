#include "report/segment_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "host/saturating_cast.h"

namespace {

constexpr double SPIKE_COS = -0.866;  // the edges' directions more than 150 degrees apart

double length(const PixelPoint& a, const PixelPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

double cross(double ax, double ay, double bx, double by) {
  return ax * by - ay * bx;
}

// Where edges ab and cd cross, each inside the other: a contour that comes back to touch
// itself at a vertex (a spur that float rounding folded flat) is left alone.
bool meet(const PixelPoint& a, const PixelPoint& b, const PixelPoint& c, const PixelPoint& d,
          PixelPoint& at) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = cross(rx, ry, sx, sy);
  if (den == 0) return false;  // parallel: a run along itself is left to the duplicates
  const double tn = cross(c.x - a.x, c.y - a.y, sx, sy);
  const double un = cross(c.x - a.x, c.y - a.y, rx, ry);
  // Most pairs are neighbours along the line that do not cross: a quotient outside 0..1
  // shows in the signs and sizes alone, before the divisions (a NaN fails here too, as
  // it fails the test below).
  if (den > 0 ? !(tn > 0 && tn < den && un > 0 && un < den)
              : !(tn < 0 && tn > den && un < 0 && un > den))
    return false;
  const double t = tn / den;
  const double u = un / den;
  constexpr double INSIDE = 1e-9;
  if (!(t > INSIDE && t < 1 - INSIDE && u > INSIDE && u < 1 - INSIDE)) return false;
  at = {a.x + t * rx, a.y + t * ry};
  return true;
}

// The median of at most 65 edges spread evenly along the line: its own spacing.
double median_edge(std::span<const PixelPoint> line) {
  constexpr std::size_t SAMPLE = 65;
  std::array<double, SAMPLE> lengths{};
  const std::size_t edges = line.size() - 1, step = edges / SAMPLE + 1;
  std::size_t n = 0;
  for (std::size_t i = 0; i < edges && n < SAMPLE; i += step)
    lengths[n++] = length(line[i], line[i + 1]);
  if (n == 0) return 0;
  const auto end = lengths.begin() + static_cast<std::ptrdiff_t>(n);
  auto mid = lengths.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(lengths.begin(), mid, end);
  return *mid;
}

void find_spikes(std::span<const PixelPoint> line, double shortest,
                 std::vector<ShapeFault>& out) {
  const double shortest2 = shortest * shortest;
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    const PixelPoint &a = line[i - 1], &v = line[i], &b = line[i + 1];
    const double ax = v.x - a.x, ay = v.y - a.y, bx = b.x - v.x, by = b.y - v.y;
    if (ax * ax + ay * ay < shortest2 || bx * bx + by * by < shortest2) continue;
    const double la = length(a, v), lb = length(v, b);
    const double c = ((v.x - a.x) * (b.x - v.x) + (v.y - a.y) * (b.y - v.y)) / (la * lb);
    if (c > SPIKE_COS) continue;
    // Height of the tip over its neighbours' edge.
    const double base = length(a, b);
    const double h =
        base > 0 ? std::fabs(cross(b.x - a.x, b.y - a.y, v.x - a.x, v.y - a.y)) / base : la;
    out.push_back({true, v, std::max(h, std::min(la, lb) * 0.5)});
  }
}

using Span = ShapeScratch::Span;
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

bool overlap(const Span& a, const Span& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Edges j < i that may cross: not neighbours along the line (the first and last edges of
// a closed line are neighbours too).
struct PairTest {
  std::span<const PixelPoint> line;
  std::size_t edges;
  bool closed;
  Pairs& seen;
  void operator()(std::size_t j, std::size_t i) const {
    if (i - j <= 1 || (closed && j == 0 && i == edges - 1)) return;
    PixelPoint where{};
    if (meet(line[j], line[j + 1], line[i], line[i + 1], where))
      seen.emplace_back(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i));
  }
};

// Edges listed in square cells of about two median edges, in an open-addressed table of
// the cells, each cell's edges in a list; an edge is tested against those already in
// each of its cells as it goes in. The table's slots are marked with the call that
// filled them, so that it is not cleared for each segment.
void pairs_by_cells(std::size_t edges, std::size_t listed, ShapeScratch& scratch,
                    const PairTest& test) {
  using Slot = ShapeScratch::Slot;
  std::vector<Slot>& table = scratch.table;
  std::uint32_t& stamp = scratch.stamp;
  std::vector<ShapeScratch::Node>& nodes = scratch.nodes;
  // At most half full.
  std::size_t size = 64;
  while (size < 2 * listed) size *= 2;
  if (table.size() < size || ++stamp == 0) {
    table.assign(std::max(size, table.size()), Slot{0, -1, 0});
    stamp = 1;
  }
  nodes.clear();
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < edges; ++i) {
    const Span sp = scratch.spans[i];
    for (std::int64_t cy = sp.y0; cy <= sp.y1; ++cy) {
      for (std::int64_t cx = sp.x0; cx <= sp.x1; ++cx) {
        const std::uint64_t key =
            static_cast<std::uint64_t>(cx) << 32 ^ static_cast<std::uint32_t>(cy);
        std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (table[h].stamp == stamp && table[h].cell != key) h = (h + 1) & mask;
        Slot& at = table[h];
        if (at.stamp != stamp) at = {key, -1, stamp};
        for (std::int32_t k = at.first; k >= 0; k = nodes[static_cast<std::size_t>(k)].next)
          test(nodes[static_cast<std::size_t>(k)].edge, i);  // an earlier edge
        nodes.push_back({static_cast<std::uint32_t>(i), at.first});
        at.first = static_cast<std::int32_t>(nodes.size() - 1);
      }
    }
  }
}

// The same pairs as the cells give (those whose spans of cells overlap), found through
// monotone chains: runs of listed edges along which x never turns back and y never
// turns back. Along a chain the spans' sides move one way only, so the earlier edges of
// a chain that overlap an edge are those just before it, and the edges of another chain
// that overlap it are one interval of that chain. Chains are paired by their boxes,
// which meet for few pairs but the chains that follow one another. False when the boxes
// meet too often (a line that scribbles over itself): the cells are cheaper then. The
// chains are those `find_crossings` found with the spans.
bool pairs_by_chains(std::size_t edges, ShapeScratch& scratch, const PairTest& test) {
  const std::vector<Span>& spans = scratch.spans;
  const std::vector<ShapeScratch::Chain>& chains = scratch.chains;

  // Pairs of chains whose boxes meet, swept along x; given up past a budget.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& meeting = scratch.meeting;
  std::vector<std::uint32_t>& order = scratch.order;
  std::vector<std::uint32_t>& active = scratch.active;
  meeting.clear();
  order.resize(chains.size());
  for (std::size_t k = 0; k < chains.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
  std::sort(order.begin(), order.end(), [&](std::uint32_t p, std::uint32_t q) {
    return chains[p].box.x0 < chains[q].box.x0;
  });
  active.clear();
  // Each comparison of boxes costs one, each pair that meets the edges of its shorter
  // chain: at most about what listing every edge in its cells would cost.
  const auto edges_of = [](const ShapeScratch::Chain& c) { return std::int64_t{c.last} - c.first + 1; };
  std::int64_t budget = 2 * static_cast<std::int64_t>(edges) + 64;
  for (const std::uint32_t k : order) {
    const Span& box = chains[k].box;
    std::size_t kept = 0;
    for (const std::uint32_t o : active) {
      if (chains[o].box.x1 < box.x0) continue;  // left behind for good
      active[kept++] = o;
      --budget;
      if (overlap(chains[o].box, box)) {
        meeting.emplace_back(std::min(o, k), std::max(o, k));
        budget -= std::min(edges_of(chains[o]), edges_of(chains[k]));
      }
      if (budget < 0) return false;
    }
    active.resize(kept);
    active.push_back(k);
  }

  // Within a chain: the earlier edges back to the first whose span misses this one.
  for (const ShapeScratch::Chain& c : chains) {
    for (std::size_t i = c.first + 2; i <= c.last; ++i) {
      for (std::size_t j = i - 2;; --j) {
        if (!overlap(spans[j], spans[i])) break;
        test(j, i);
        if (j == c.first) break;
      }
    }
  }

  // Across two chains: for each edge of the shorter, the interval of the longer whose
  // spans overlap it, found by halving on each side in turn.
  for (const auto& [p, q] : meeting) {
    const bool longer_first = edges_of(chains[p]) >= edges_of(chains[q]);
    const ShapeScratch::Chain& a = chains[longer_first ? p : q];
    const ShapeScratch::Chain& b = chains[longer_first ? q : p];
    for (std::size_t i = b.first; i <= b.last; ++i) {
      const Span& s = spans[i];
      if (!overlap(a.box, s)) continue;
      std::size_t j0 = a.first, j1 = std::size_t{a.last} + 1;
      // First index of [j0, j1) where `holds` stops holding, for one that holds on a prefix.
      const auto end_of = [&](auto&& holds) {
        std::size_t l = j0, h = j1;
        while (l < h) {
          const std::size_t m = l + (h - l) / 2;
          if (holds(m)) l = m + 1; else h = m;
        }
        return l;
      };
      // Off one side: an edge whose span lies wholly below s's (`below`) or wholly above
      // it (`above`). Along the chain the sides move one way (`up`: not down), so one
      // holds for a prefix of [j0, j1) and the other for a suffix.
      const auto cut = [&](auto&& below, auto&& above, bool up) {
        if (up) {
          j0 = end_of(below);
          j1 = end_of([&](std::size_t j) { return !above(j); });
        } else {
          j0 = end_of(above);
          j1 = end_of([&](std::size_t j) { return !below(j); });
        }
      };
      cut([&](std::size_t j) { return spans[j].x1 < s.x0; },
          [&](std::size_t j) { return spans[j].x0 > s.x1; }, a.dx >= 0);
      cut([&](std::size_t j) { return spans[j].y1 < s.y0; },
          [&](std::size_t j) { return spans[j].y0 > s.y1; }, a.dy >= 0);
      for (std::size_t j = j0; j < j1; ++j) test(std::min(i, j), std::max(i, j));
    }
  }
  return true;
}

void find_crossings(std::span<const PixelPoint> line, double cell, std::vector<ShapeFault>& out,
                    ShapeScratch& scratch) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& seen = scratch.seen;
  std::vector<Span>& spans = scratch.spans;
  const std::size_t edges = line.size() - 1;
  const bool closed = line.front().x == line.back().x && line.front().y == line.back().y;
  const double per = 1.0 / cell;
  spans.resize(edges);
  std::size_t listed = 0;
  const auto list = [&](std::size_t i, std::int64_t x0, std::int64_t x1, std::int64_t y0,
                        std::int64_t y1) {
    // Each side first: saturated cells span up to 2^32, whose square overflows; a NaN
    // end can order a side backwards, which would count negative cells and leave the
    // table too small for the rest (its probe would never end).
    const bool odd = x1 < x0 || y1 < y0 || x1 - x0 >= 64 || y1 - y0 >= 64;
    const std::int64_t cells = odd ? 65 : (x1 - x0 + 1) * (y1 - y0 + 1);
    // An edge across much of the map: not listed (or the rows alone would still be
    // walked, up to 2^32 of them).
    if (cells > 64) {
      spans[i] = {1, 0, 1, 0};
      return;
    }
    spans[i] = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(x1),
                static_cast<std::int32_t>(y0), static_cast<std::int32_t>(y1)};
    listed += static_cast<std::size_t>(cells);
  };
  // The saturated floor of v * per; inside the range, floor from the truncation. Only
  // a value outside it (`far`) may be a point that is not finite.
  bool far = false;
  const auto cell_of = [per, &far](double v) {
    const double f = v * per;
    if (f > -2147483648.0 && f < 2147483647.0) [[likely]] {
      const auto t = static_cast<std::int64_t>(f);
      return t - (static_cast<double>(t) > f ? 1 : 0);
    }
    far = true;
    return std::int64_t{saturating_cast<std::int32_t>(std::floor(f))};
  };
  // Spans and chains in one pass, as if every point were finite. The cell of
  // the lesser end is the lesser cell: each point's cell is found once. Along a chain
  // the spans' sides move one way, so its box is that of its first and last spans.
  std::vector<ShapeScratch::Chain>& chains = scratch.chains;
  chains.clear();
  ShapeScratch::Chain grown{};
  bool open = false;  // grown holds the edge before this one
  const auto close = [&] {
    const Span &f = spans[grown.first], &l = spans[grown.last];
    grown.box = {std::min(f.x0, l.x0), std::max(f.x1, l.x1), std::min(f.y0, l.y0),
                 std::max(f.y1, l.y1)};
    chains.push_back(grown);
  };
  std::int64_t ax = cell_of(line[0].x), ay = cell_of(line[0].y);
  for (std::size_t i = 0; i < edges; ++i) {
    const PixelPoint &a = line[i], &b = line[i + 1];
    const std::int64_t bx = cell_of(b.x), by = cell_of(b.y);
    const std::int64_t x0 = std::min(ax, bx), x1 = std::max(ax, bx);
    const std::int64_t y0 = std::min(ay, by), y1 = std::max(ay, by);
    ax = bx;
    ay = by;
    // Over 64 cells (saturated sides are 2^32 apart: their product would overflow): an
    // edge across much of the map, not listed, and tested with none.
    if ((x1 - x0 >= 64) | (y1 - y0 >= 64) || (x1 - x0 + 1) * (y1 - y0 + 1) > 64) {
      spans[i] = {1, 0, 1, 0};
      if (open) close();
      open = false;
      continue;
    }
    spans[i] = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(x1),
                static_cast<std::int32_t>(y0), static_cast<std::int32_t>(y1)};
    listed += static_cast<std::size_t>((x1 - x0 + 1) * (y1 - y0 + 1));
    const int dx = (b.x > a.x) - (b.x < a.x), dy = (b.y > a.y) - (b.y < a.y);
    // Either way is 0, 1 or -1: the chain goes on while no product is negative.
    if (open & (dx * grown.dx >= 0) & (dy * grown.dy >= 0)) {
      grown.last = static_cast<std::uint32_t>(i);
      grown.dx = static_cast<std::int8_t>(grown.dx | dx);  // the way taken, once there is one
      grown.dy = static_cast<std::int8_t>(grown.dy | dy);
      continue;
    }
    if (open) close();
    grown = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i),
             static_cast<std::int8_t>(dx), static_cast<std::int8_t>(dy), {}};
    open = true;
  }
  if (open) close();
  const bool finite = !far || std::all_of(line.begin(), line.end(), [](const PixelPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
  });
  if (!finite) {
    listed = 0;
    for (std::size_t i = 0; i < edges; ++i) {
      const PixelPoint &a = line[i], &b = line[i + 1];
      list(i, cell_of(std::min(a.x, b.x)), cell_of(std::max(a.x, b.x)),
           cell_of(std::min(a.y, b.y)), cell_of(std::max(a.y, b.y)));
    }
  }
  seen.clear();
  const PairTest test{line, edges, closed, seen};
  // The chains lean on the order of finite points.
  if (!finite || !pairs_by_chains(edges, scratch, test)) {
    seen.clear();
    pairs_by_cells(edges, listed, scratch, test);
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  for (const auto& [i, j] : seen) {
    PixelPoint at{};
    meet(line[i], line[i + 1], line[j], line[j + 1], at);
    out.push_back({false, at, 0});
  }
}

}  // namespace

void find_shape_faults(const std::vector<PixelPoint>& points, double min_edge,
                       std::vector<ShapeFault>& out, ShapeScratch& scratch) {
  // A point given twice in a row is no edge: the edges on either side would meet there.
  // Most lines have none, and are taken as they are.
  const auto same = [](const PixelPoint& p, const PixelPoint& q) { return p.x == q.x && p.y == q.y; };
  const bool twice = std::adjacent_find(points.begin(), points.end(), same) != points.end();
  std::vector<PixelPoint>& copy = scratch.line;
  if (twice) {
    copy.clear();
    for (const PixelPoint& p : points) {
      if (copy.empty() || !same(p, copy.back())) copy.push_back(p);
    }
  }
  find_distinct_shape_faults(twice ? copy : points, min_edge, out, scratch);
}

void find_distinct_shape_faults(std::span<const PixelPoint> line, double min_edge,
                                std::vector<ShapeFault>& out, ShapeScratch& scratch) {
  if (line.size() < 3) return;
  const double typical = median_edge(line);
  find_spikes(line, std::max(SPIKE_EDGES * typical, min_edge), out);
  if (line.size() >= 4) find_crossings(line, std::max(2.0 * typical, 1e-6), out, scratch);
}
