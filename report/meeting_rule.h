// The one rule for two contours meeting, which the candidate finder holds every pair of
// edges it puts side by side to (the finder is the noder, this the intersector): where
// two edges of different segments meet, and which meetings count.
#pragma once

#include <cstdint>

struct Edge {
  float x1, y1, x2, y2;  // longitude, latitude of both ends, degrees
  float z;
  std::int32_t segment;
};

// The point where the edges meet, touching included; false when they do not (edges whose
// boxes lie apart are passed over first, without the arithmetic). The point
// is worked out along q, so the order of the two counts: the candidate finder always
// passes the edge of the lower segment first.
bool edges_meet(const Edge& p, const Edge& q, double& x, double& y);

// The rule: edges of two segments meet where edges_meet says, except that two of one Z
// meeting at an end point they share are one contour cut in two.
bool contours_meet(const Edge& p, const Edge& q, double& x, double& y);
