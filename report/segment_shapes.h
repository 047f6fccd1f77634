// Faults of one segment's own course, seen in pixels of the view: a vertex that sticks
// out (a spike) and edges that cross other edges of the same segment.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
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
// The buffers of find_shape_faults, kept by a caller that checks many segments: the
// table of cells is not cleared from one segment to the next.
class ShapeScratch {
 public:
  struct Slot {
    std::uint64_t cell;
    std::int32_t first;   // the cell's last node listed
    std::uint32_t stamp;  // the segment that filled the slot; any other: the slot is free
  };
  struct Node {
    std::uint32_t edge;
    std::int32_t next;
  };
  struct Span {
    std::int32_t x0, y0, x1, y1;  // cells; x1 < x0 for an edge not listed
  };
  std::vector<PixelPoint> line;
  std::vector<Slot> table;
  std::uint32_t stamp = 0;
  std::vector<Node> nodes;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  struct Chain {
    std::uint32_t first, last;  // edges
    std::int8_t dx, dy;         // which way the spans' sides go along it on x and y; 0: neither
    Span box;
  };
  std::vector<Span> spans;
  std::vector<Chain> chains;
  std::vector<std::uint32_t> order, active;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> meeting;
};

void find_shape_faults(const std::vector<PixelPoint>& line, double min_edge,
                       std::vector<ShapeFault>& out, ShapeScratch& scratch);
// The same of a line with no point given twice in a row (the others drop such points).
void find_distinct_shape_faults(std::span<const PixelPoint> line, double min_edge,
                                std::vector<ShapeFault>& out, ShapeScratch& scratch);
inline void find_shape_faults(const std::vector<PixelPoint>& line, double min_edge,
                              std::vector<ShapeFault>& out) {
  ShapeScratch scratch;
  find_shape_faults(line, min_edge, out, scratch);
}

constexpr double SPIKE_EDGES = 3.0;
