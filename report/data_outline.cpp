/*
 * Turns the sidecar's outline entry into rings of points and back, and measures how near a point
 * or a stretch lies to them. sidecar_outline has outline_rings check the JSON, then the
 * constructor scales the degrees to pixels and boxes each ring. The queries try a ring's box
 * before its edges.
 */
#include "report/data_outline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Projects p onto the line through a and b and holds the foot to the edge. With a = (0, 0), b =
// (10, 0) and p = (13, 4), t is 1.3, cut to 1, so the distance is 5, to b. An edge of no length
// keeps t at 0: the distance to a.
double to_edge(const PixelPoint& p, const PixelPoint& a, const PixelPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

}  // namespace

// Pixels here are degrees over degrees a pixel, with no corner of the view taken off, so points
// given to the queries must be scaled the same way.
DataOutline::DataOutline(const std::vector<std::vector<PixelPoint>>& rings_lonlat, double cell,
                         const ReportView& view)
    : cell_pixels_(cell > 0 ? cell / view.lat_per_pixel : 0) {
  for (const auto& ring : rings_lonlat) {
    // Left out of both lists, so that rings_[r] and boxes_[r] stay a pair.
    if (ring.empty()) continue;
    std::vector<PixelPoint> px;
    Box box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const PixelPoint& ll : ring) {
      const PixelPoint p{ll.x / view.lon_per_pixel, ll.y / view.lat_per_pixel};
      px.push_back(p);
      box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
             std::max(box.y1, p.y)};
    }
    rings_.push_back(std::move(px));
    boxes_.push_back(box);
  }
}

double DataOutline::distance(const PixelPoint& p) const {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < rings_.size(); ++r) {
    const Box& b = boxes_[r];
    const double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1});
    const double dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
    // No edge is nearer than its ring's box, so a ring that cannot better best is passed over.
    // With no rings best stays infinite.
    if (std::hypot(dx, dy) >= best) continue;
    const auto& ring = rings_[r];
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
      best = std::min(best, to_edge(p, ring[i], ring[i + 1]));
    if (ring.size() == 1) best = std::min(best, std::hypot(ring[0].x - p.x, ring[0].y - p.y));
  }
  return best;
}

bool DataOutline::meets(const PixelPoint& a, const PixelPoint& b) const {
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  const auto side = [](const PixelPoint& p, const PixelPoint& q, const PixelPoint& r) {
    const double c = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    return (c > 0) - (c < 0);
  };
  for (std::size_t r = 0; r < rings_.size(); ++r) {
    const Box& bx = boxes_[r];
    if (bx.x1 < x0 || bx.x0 > x1 || bx.y1 < y0 || bx.y0 > y1) continue;
    const auto& ring = rings_[r];
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
      const PixelPoint &c = ring[i], &d = ring[i + 1];
      if (std::max(c.x, d.x) < x0 || std::min(c.x, d.x) > x1 || std::max(c.y, d.y) < y0 ||
          std::min(c.y, d.y) > y1)
        continue;
      // The ends of each must lie on opposite sides of the other, or on it, so touching counts.
      // Edges along one line give 0 throughout: only the box test above tells those that lie
      // apart.
      if (side(a, b, c) * side(a, b, d) <= 0 && side(c, d, a) * side(c, d, b) <= 0) return true;
    }
  }
  return false;
}

std::vector<std::vector<PixelPoint>> outline_rings(const JsonValue& entry) {
  // Throws whenever called, so the pointers tested before it are not null further down.
  const auto bad = [] { throw std::runtime_error("the sidecar's outline is not a list of rings"); };
  std::vector<std::vector<PixelPoint>> rings;
  const JsonValue::Array* list = entry.array();
  if (list == nullptr) bad();
  for (const JsonValue& r : *list) {
    const JsonValue::Array* ring = r.array();
    if (ring == nullptr) bad();
    std::vector<PixelPoint> pts;
    for (const JsonValue& v : *ring) {
      const JsonValue::Array* xy = v.array();
      if (xy == nullptr || xy->size() != 2 || !(*xy)[0].number() || !(*xy)[1].number()) bad();
      pts.push_back({*(*xy)[0].number(), *(*xy)[1].number()});
    }
    rings.push_back(std::move(pts));
  }
  return rings;
}

JsonValue outline_entry(const std::vector<std::vector<PixelPoint>>& rings_lonlat) {
  JsonValue::Array rings;
  for (const auto& ring : rings_lonlat) {
    JsonValue::Array pts;
    for (const PixelPoint& p : ring) pts.push_back(JsonValue::Array{p.x, p.y});
    rings.push_back(std::move(pts));
  }
  return rings;
}

std::optional<DataOutline> sidecar_outline(const JsonValue& sidecar, const ReportView& view) {
  const JsonValue* entry = sidecar.find("outline");
  if (entry == nullptr || entry->is_null()) return std::nullopt;
  const JsonValue* cell = sidecar.find("outline_cell");
  // A missing cell, or one that is not a number, counts as unknown and does not make the entry
  // damaged.
  const double c = cell != nullptr && cell->number() != nullptr ? *cell->number() : 0.0;
  return DataOutline(outline_rings(*entry), c, view);
}
