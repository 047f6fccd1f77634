/*
 * Finds where two contour edges meet by comparing boxes, then the sides each edge's ends fall on,
 * then ends lying exactly on the other edge, writing x and y only when the answer is true.
 */
#include "report/meeting_rule.h"

#include <algorithm>

namespace {

double cross(double ax, double ay, double bx, double by) {
  return ax * by - ay * bx;
}

bool within(double a, double b, double v) {
  return std::min(a, b) <= v && v <= std::max(a, b);
}

}  // namespace

bool edges_meet(const Edge& pe, const Edge& qe, double& x, double& y) {
  if (std::max(pe.x1, pe.x2) < std::min(qe.x1, qe.x2) ||
      std::max(qe.x1, qe.x2) < std::min(pe.x1, pe.x2) ||
      std::max(pe.y1, pe.y2) < std::min(qe.y1, qe.y2) ||
      std::max(qe.y1, qe.y2) < std::min(pe.y1, pe.y2))
    return false;
  // Widened to double before any subtraction, so the differences are not rounded to float.
  struct Ends {
    double x1, y1, x2, y2;
  };
  const Ends p{pe.x1, pe.y1, pe.x2, pe.y2}, q{qe.x1, qe.y1, qe.x2, qe.y2};
  const double d1 = cross(q.x2 - q.x1, q.y2 - q.y1, p.x1 - q.x1, p.y1 - q.y1);
  const double d2 = cross(q.x2 - q.x1, q.y2 - q.y1, p.x2 - q.x1, p.y2 - q.y1);
  const double d3 = cross(p.x2 - p.x1, p.y2 - p.y1, q.x1 - p.x1, q.y1 - p.y1);
  const double d4 = cross(p.x2 - p.x1, p.y2 - p.y1, q.x2 - p.x1, q.y2 - p.y1);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    // d3 and d4 have opposite signs here, so the divisor is never zero and t lies between 0 and 1:
    // 2 and -6 give 0.25.
    const double t = d3 / (d3 - d4);
    x = q.x1 + t * (q.x2 - q.x1);
    y = q.y1 + t * (q.y2 - q.y1);
    return true;
  }
  auto on = [](const Ends& e, double px, double py) {
    return within(e.x1, e.x2, px) && within(e.y1, e.y2, py);
  };
  const struct {
    double d, px, py;
    const Ends& e;
  } ends[] = {{d1, p.x1, p.y1, q}, {d2, p.x2, p.y2, q}, {d3, q.x1, q.y1, p}, {d4, q.x2, q.y2, p}};
  for (const auto& c : ends) {
    // Zero only puts the end on the edge's endless line; the box check keeps it within the edge.
    // Where edges overlap along one line, p's ends are tried first.
    if (c.d == 0 && on(c.e, c.px, c.py)) {
      x = c.px;
      y = c.py;
      return true;
    }
  }
  return false;
}

bool contours_meet(const Edge& p, const Edge& q, double& x, double& y) {
  const auto same = [](float ax, float ay, float bx, float by) { return ax == bx && ay == by; };
  // Exact equality, without tolerance.
  if (p.z == q.z && (same(p.x1, p.y1, q.x1, q.y1) || same(p.x1, p.y1, q.x2, q.y2) ||
                     same(p.x2, p.y2, q.x1, q.y1) || same(p.x2, p.y2, q.x2, q.y2)))
    return false;
  return edges_meet(p, q, x, y);
}
