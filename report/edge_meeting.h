// Where two contour edges meet: the test the crossing-contours check makes of every pair
// of edges it puts side by side.
#pragma once

#include <cstdint>

struct Edge {
  float x1, y1, x2, y2;  // longitude, latitude of both ends, degrees
  float z;
  std::int32_t segment;
};

// The point where the edges meet, touching included; false when they do not (edges whose
// boxes lie apart are passed over first, without the arithmetic). The point
// is worked out along q, so the order of the two counts: the crossing-contours check
// always passes the edge of the lower segment first.
bool edges_meet(const Edge& p, const Edge& q, double& x, double& y);
