// Faults of one segment's own course, seen in pixels of the view: a vertex that sticks
// out (a spike) and edges that cross other edges of the same segment.
#pragma once

#include <vector>

struct PixelPoint {
  double x, y;  // pixels of the view, any origin, y as the latitude grows
};

struct ShapeFault {
  bool spike = false;  // else a self-intersection
  PixelPoint at{};     // the spike's tip, or where the edges cross
  double size = 0;     // a spike: pixels its tip stands out from its neighbours' edge
};

// A spike: a vertex whose two edges turn back on each other by more than 150 degrees
// and are both longer than SPIKE_EDGES times the segment's median edge (and than
// min_edge pixels): a digitising slip, not a contour's bend, which takes several
// short edges. A crossing: two edges that are not neighbours meet (the first and last
// edges of a closed segment are neighbours).
void find_shape_faults(const std::vector<PixelPoint>& line, double min_edge,
                       std::vector<ShapeFault>& out);

constexpr double SPIKE_EDGES = 3.0;
