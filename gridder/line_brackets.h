// What the crossings along one grid line say about the nodes between them: the range
// the surface keeps to there.
//
// Positions are in node steps along the line (node j of a latitude line at j).
// - Between crossings of two neighbouring levels the surface lies between them.
// - Between two crossings of one level (a flat interval: a hilltop, a valley floor, a
//   saddle) it lies within one contour interval of that level. Which side the crossings
//   beside it put it on is not used: crossings that touch a level rather than cross it
//   (contour vertices lying exactly on grid lines, as a DEM's contours at its own nodes
//   do) make that walk wrong often enough to cost more than it gains.
// - Crossings of levels more than an interval apart, or of neighbouring levels farther
//   apart than WIDEST_BRACKET ground steps, leave the nodes between them free: the line
//   passes through a gap in the data (a nodata hole hides the contours there), where a
//   contour it does not see may come and go.
#pragma once

#include <optional>
#include <vector>

// Ground steps (the line's unit) beyond which two crossings of neighbouring levels are
// taken to span a gap.
constexpr double WIDEST_BRACKET = 16;

struct Bracket {
  double lo, hi;  // -inf, inf: no range
};

class LineBrackets {
 public:
  // t: the crossings in node steps, strictly increasing; z their levels; interval the
  // contour interval; unit the ground length of one node step (the same unit on every line).
  void set(std::vector<double> t, std::vector<double> z, double interval, double unit);

  const std::vector<double>& t() const { return t_; }
  const std::vector<double>& z() const { return z_; }

  // The range at position x when two crossings bracket it. k is the interval to start the
  // search from; it is moved to x's interval (so a walk along the line costs little).
  std::optional<Bracket> at(double x, int& k) const;

 private:
  std::vector<double> t_, z_;
  double interval_ = 0;
  double unit_ = 1;
};
