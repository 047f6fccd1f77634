#include "report/segment_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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
double median_edge(const std::vector<PixelPoint>& line) {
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

void find_spikes(const std::vector<PixelPoint>& line, double shortest,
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

// Edges listed in square cells of about two median edges, in an open-addressed table of
// the cells, each cell's edges in a list; an edge is tested against those already in
// each of its cells as it goes in. The buffers are kept from one segment to the next,
// and the table's slots are marked with the call that filled them, so that it is not
// cleared for each segment.
void find_crossings(const std::vector<PixelPoint>& line, double cell, std::vector<ShapeFault>& out,
                    ShapeScratch& scratch) {
  using Slot = ShapeScratch::Slot;
  std::vector<Slot>& table = scratch.table;
  std::uint32_t& stamp = scratch.stamp;
  std::vector<ShapeScratch::Node>& nodes = scratch.nodes;
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& seen = scratch.seen;
  std::vector<ShapeScratch::Span>& spans = scratch.spans;
  const std::size_t edges = line.size() - 1;
  const bool closed = line.front().x == line.back().x && line.front().y == line.back().y;
  const double per = 1.0 / cell;
  spans.resize(edges);
  std::size_t listed = 0;
  for (std::size_t i = 0; i < edges; ++i) {
    const PixelPoint &a = line[i], &b = line[i + 1];
    const std::int64_t x0 = saturating_cast<std::int32_t>(std::floor(std::min(a.x, b.x) * per));
    const std::int64_t x1 = saturating_cast<std::int32_t>(std::floor(std::max(a.x, b.x) * per));
    const std::int64_t y0 = saturating_cast<std::int32_t>(std::floor(std::min(a.y, b.y) * per));
    const std::int64_t y1 = saturating_cast<std::int32_t>(std::floor(std::max(a.y, b.y) * per));
    // Each side first: saturated cells span up to 2^32, whose square overflows; a NaN
    // end can order a side backwards, which would count negative cells and leave the
    // table too small for the rest (its probe would never end).
    const bool odd = x1 < x0 || y1 < y0 || x1 - x0 >= 64 || y1 - y0 >= 64;
    const std::int64_t cells = odd ? 65 : (x1 - x0 + 1) * (y1 - y0 + 1);
    // An edge across much of the map: not listed (or the rows alone would still be
    // walked, up to 2^32 of them).
    if (cells > 64) {
      spans[i] = {1, 0, 1, 0};
      continue;
    }
    spans[i] = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(x1),
                static_cast<std::int32_t>(y0), static_cast<std::int32_t>(y1)};
    listed += static_cast<std::size_t>(cells);
  }
  // At most half full.
  std::size_t size = 64;
  while (size < 2 * listed) size *= 2;
  if (table.size() < size || ++stamp == 0) {
    table.assign(std::max(size, table.size()), Slot{0, -1, 0});
    stamp = 1;
  }
  nodes.clear();
  seen.clear();
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < edges; ++i) {
    const ShapeScratch::Span sp = spans[i];
    for (std::int64_t cy = sp.y0; cy <= sp.y1; ++cy) {
      for (std::int64_t cx = sp.x0; cx <= sp.x1; ++cx) {
        const std::uint64_t key =
            static_cast<std::uint64_t>(cx) << 32 ^ static_cast<std::uint32_t>(cy);
        std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (table[h].stamp == stamp && table[h].cell != key) h = (h + 1) & mask;
        Slot& at = table[h];
        if (at.stamp != stamp) at = {key, -1, stamp};
        for (std::int32_t k = at.first; k >= 0; k = nodes[static_cast<std::size_t>(k)].next) {
          const std::uint32_t j = nodes[static_cast<std::size_t>(k)].edge;  // j < i
          if (i - j <= 1 || (closed && j == 0 && i == edges - 1)) continue;
          PixelPoint where{};
          if (meet(line[j], line[j + 1], line[i], line[i + 1], where))
            seen.emplace_back(j, static_cast<std::uint32_t>(i));
        }
        nodes.push_back({static_cast<std::uint32_t>(i), at.first});
        at.first = static_cast<std::int32_t>(nodes.size() - 1);
      }
    }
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
  std::vector<PixelPoint>& line = scratch.line;
  line.clear();
  for (const PixelPoint& p : points) {
    if (line.empty() || p.x != line.back().x || p.y != line.back().y) line.push_back(p);
  }
  if (line.size() < 3) return;
  const double typical = median_edge(line);
  find_spikes(line, std::max(SPIKE_EDGES * typical, min_edge), out);
  if (line.size() >= 4) find_crossings(line, std::max(2.0 * typical, 1e-6), out, scratch);
}
