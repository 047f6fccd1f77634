// The smoothest surface through the contours that keeps to what they say: the grid's
// values minimise the thin plate's bending summed over the grid (minimum curvature, free
// at the edges, so the slope carries on beyond the last contour), with a little of the
// membrane's stretching for tension, plus, with a large weight, the squared misfit at
// every crossing of a contour with a grid line (a crossing between two nodes ties their
// linear blend to its level), each node kept to the range the lines through it allow.
//
// Solved coarse to fine: on coarser grids made by halving one axis at a time (the one of
// the shorter ground step), each crossing tied to the four nodes around it bilinearly
// (summed once on the full grid, each coarser grid's sums made from the finer grid's),
// each grid's answer the next one's start, every grid by projected Gauss-Seidel sweeps
// (each node moved to its least energy, then into its range), a fixed schedule of them
// rather than to the end: the coarse grids' broad shape, carried up, is what keeps the
// surface close to the ground. Rows three apart move at once, on as many threads as the
// grid is large enough for and the machine has free, fewer if they keep waiting for each
// other; the result does not depend on how many.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

// Floats: a grid of 32767 nodes a side still places a point to a hundredth of a step,
// and the levels come as floats; there are tens of millions of them on a large grid.
struct SurfacePoint {
  float u, v;  // node coordinates: row, column (fractions between nodes)
  float z;
};

struct SurfaceProblem {
  int rows = 0, cols = 0;
  double aspect = 1;  // a column step in row steps (the grid's shape on the ground)
  std::vector<SurfacePoint> points;
  // Where each node row's points begin, and one past the end (rows + 1 places), when the
  // points come ordered by point_row; empty: worked out here (ordered first if need be).
  std::vector<std::size_t> row_starts;
  std::vector<float> lo, hi;  // per node, row by row; -inf / inf where unbounded
  double interval = 1;        // the contour interval: the solver's tolerance scales with it
  int threads = 1;
  double tension = 0;  // weight of the squared slope beside the squared curvature, per node step
  // Told the share of the work done after every sweep, on the caller's thread; what it
  // throws ends the solve.
  std::function<void(double)> progress;
};

// The surface's value at every node, row by row. Points in order of point_row cost no copy;
// the problem moved in lets its points go once they are summed into the grid's cells.
std::vector<float> fill_surface(SurfaceProblem p);

// For tests: while on, a level's team is as large as its rows allow, whatever the machine
// has free, and halves after every run of sweeps however fast it was. The setting before.
bool shrink_teams_always(bool on);

// The node row a point lies in (its cell's northern row, the last row for the last).
inline int point_row(const SurfacePoint& s, int rows) {
  return std::clamp(static_cast<int>(std::floor(s.u)), 0, rows - 1);
}
// Orders the points by point_row, keeping their order within a row, on up to `threads`.
void order_by_row(std::vector<SurfacePoint>& points, int rows, int threads = 1);
