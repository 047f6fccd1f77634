#include "report/segment_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "host/saturating_cast.h"

namespace {

constexpr double SPIKE_COS = -0.866;  // the edges' directions more than 150 degrees apart

double length(const PixelPoint& a, const PixelPoint& b) {
  return std::hypot(b.x - a.x, b.y - a.y);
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
  const double t = cross(c.x - a.x, c.y - a.y, sx, sy) / den;
  const double u = cross(c.x - a.x, c.y - a.y, rx, ry) / den;
  constexpr double INSIDE = 1e-9;
  if (!(t > INSIDE && t < 1 - INSIDE && u > INSIDE && u < 1 - INSIDE)) return false;
  at = {a.x + t * rx, a.y + t * ry};
  return true;
}

double median_edge(const std::vector<PixelPoint>& line) {
  std::vector<double> lengths;
  lengths.reserve(line.size());
  for (std::size_t i = 0; i + 1 < line.size(); ++i) lengths.push_back(length(line[i], line[i + 1]));
  if (lengths.empty()) return 0;
  auto mid = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
  std::nth_element(lengths.begin(), mid, lengths.end());
  return *mid;
}

void find_spikes(const std::vector<PixelPoint>& line, double shortest,
                 std::vector<ShapeFault>& out) {
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    const PixelPoint &a = line[i - 1], &v = line[i], &b = line[i + 1];
    const double la = length(a, v), lb = length(v, b);
    if (la < shortest || lb < shortest) continue;
    const double c = ((v.x - a.x) * (b.x - v.x) + (v.y - a.y) * (b.y - v.y)) / (la * lb);
    if (c > SPIKE_COS) continue;
    // Height of the tip over its neighbours' edge.
    const double base = length(a, b);
    const double h =
        base > 0 ? std::fabs(cross(b.x - a.x, b.y - a.y, v.x - a.x, v.y - a.y)) / base : la;
    out.push_back({true, v, std::max(h, std::min(la, lb) * 0.5)});
  }
}

// Edges listed in square cells of about two median edges; only edges sharing a cell
// are tested.
void find_crossings(const std::vector<PixelPoint>& line, double cell,
                    std::vector<ShapeFault>& out) {
  const std::size_t edges = line.size() - 1;
  const bool closed = line.front().x == line.back().x && line.front().y == line.back().y;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
  const auto key = [](std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
  };
  for (std::size_t i = 0; i < edges; ++i) {
    const PixelPoint &a = line[i], &b = line[i + 1];
    const std::int64_t x0 = saturating_cast<std::int32_t>(std::floor(std::min(a.x, b.x) / cell));
    const std::int64_t x1 = saturating_cast<std::int32_t>(std::floor(std::max(a.x, b.x) / cell));
    const std::int64_t y0 = saturating_cast<std::int32_t>(std::floor(std::min(a.y, b.y) / cell));
    const std::int64_t y1 = saturating_cast<std::int32_t>(std::floor(std::max(a.y, b.y) / cell));
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 4096) continue;  // an edge across much of the map
    for (std::int64_t cy = y0; cy <= y1; ++cy) {
      for (std::int64_t cx = x0; cx <= x1; ++cx)
        cells[key(cx, cy)].push_back(static_cast<std::uint32_t>(i));
    }
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (const auto& entry : cells) {
    const std::vector<std::uint32_t>& list = entry.second;
    for (std::size_t p = 0; p < list.size(); ++p) {
      for (std::size_t q = p + 1; q < list.size(); ++q) {
        const std::uint32_t i = std::min(list[p], list[q]), j = std::max(list[p], list[q]);
        if (j - i <= 1 || (closed && i == 0 && j == edges - 1)) continue;
        PixelPoint at{};
        if (!meet(line[i], line[i + 1], line[j], line[j + 1], at)) continue;
        seen.emplace_back(i, j);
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
                       std::vector<ShapeFault>& out) {
  // A point given twice in a row is no edge: the edges on either side would meet there.
  std::vector<PixelPoint> line;
  line.reserve(points.size());
  for (const PixelPoint& p : points) {
    if (line.empty() || p.x != line.back().x || p.y != line.back().y) line.push_back(p);
  }
  if (line.size() < 3) return;
  const double typical = median_edge(line);
  find_spikes(line, std::max(SPIKE_EDGES * typical, min_edge), out);
  if (line.size() >= 4) find_crossings(line, std::max(2.0 * typical, 1e-6), out);
}
