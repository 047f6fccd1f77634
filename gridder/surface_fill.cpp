// The energy, in node steps (x along a row, a column step being `aspect` row steps):
//   sum over nodes of z_xx^2 + z_yy^2, over cells of 2 z_xy^2, and W w (blend - z)^2 over
// the points, with z_xx = (z[j-1] - 2 z[j] + z[j+1]) / a^2, z_yy the same down a column,
// z_xy = (z[i][j] - z[i][j+1] - z[i+1][j] + z[i+1][j+1]) / a on each cell: the thin
// plate's, whose only shapes of no energy are planes, so the surface is fixed wherever
// three points not on a line are. A node's move works out the bending terms it takes
// part in from the 13 nodes around it; the points' misfit is summed per cell into a
// 4 x 4 quadratic form, and the four cells around a node into a 3 x 3 stencil, so a
// node's move costs the same however many crossings lie near it.
#include "gridder/surface_fill.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <utility>

#include "host/avx2_clones.h"
#include "host/cpu_cores.h"
#include "host/phase_clock.h"
#include "host/worker_threads.h"

namespace {

constexpr double POINT_WEIGHT = 100;  // W: a crossing against the bending
constexpr int MIN_SIDE = 6;           // the coarsest grid has at least this many nodes a side
// Sweeps on each coarser grid and on the full one. The coarse grids are cheap and carry
// the broad shape (a ridge's length needs ~100; a coarse grid's own minimum is not the
// aim: solved to the end, the dome, crater and holes terrains come out 10-20 % worse);
// on the full grid 5 settle the detail (10 change the benchmark's RMSE by under 0.2 %).
// A coarse grid of many nodes (one side far longer than the other stops the halving
// early) gets fewer, no fewer than COARSE_MIN_SWEEPS, so the cost stays in proportion.
constexpr int COARSE_SWEEPS = 100;
constexpr int COARSE_MIN_SWEEPS = 10;
constexpr int FINE_SWEEPS = 5;
constexpr double COARSE_WORK = 100.0 * 8192;  // node moves one coarse grid may take
// Of an interval: a sweep moving no node more ends a level (a tenth of it leaves the
// benchmark's RMSE within 0.2 %, three times it costs a wide dome 6 %).
constexpr double TOLERANCE = 1e-4;
// A thread of a level's team for this many nodes: a third of a sweep must outlast the
// team's meeting after it by far.
// (Measured on Jacksboro, interleaved runs at load 6-9: 4096 a median 111 ms for the
// whole solve, 8192 133 ms, 2048 134 ms, 1024 169 ms; 32768 took about 200.)
constexpr double NODES_PER_THREAD = 4096;
// A thread of a level's making for this many points.
constexpr std::size_t POINTS_PER_THREAD = 16384;
// And for this many cells of the finer level, making a coarser level's.
constexpr std::size_t CELLS_PER_THREAD = 8192;

// A vector whose new elements are left as they come (default-initialised): a large one
// is filled on every core rather than zeroed first on one.
template <class T>
struct LeftAsItComes : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = LeftAsItComes<U>;
  };
  LeftAsItComes() = default;
  template <class U>
  LeftAsItComes(const LeftAsItComes<U>&) {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};
template <class T>
using Buffer = std::vector<T, LeftAsItComes<T>>;

struct Level {
  int rows, cols;
  int step_u, step_v;  // full-grid node steps between this level's rows, columns
  double aspect;       // a column step in row steps, at this level
  double tension = 0;  // the membrane's weight against the plate's, in this level's steps
  // Doubles, as each move is worked out: a move reads 13 of them, and converting floats
  // cost a fifth of the solve (only one or two levels' surfaces are held at a time; the
  // grid is written as floats).
  std::vector<double> z;
  // The nodes' ranges: the problem's own on the full grid, a copy of its nodes' on a
  // coarser one.
  std::span<const float> lo, hi;
  std::vector<float> own_lo, own_hi;
  // The points' misfit summed over each cell: sum of w (b . z - level)^2 over the points in
  // it, b their bilinear weights on the cell's corners (north-west, north-east, south-west,
  // south-east), kept as z.M.z - 2 v.z: M's upper triangle and v.
  struct Cell {
    float m[10];  // 00 01 02 03 11 12 13 22 23 33
    float v[4];
  };
  std::vector<int> cell_of;  // per cell (row-major, cols - 1 a row), index in cells or -1
  Buffer<Cell> cells;
  // What the cells around a node make of its move, gathered once before the sweeps: the
  // misfit's slope at the node is sum c[k] z[k] - r over the node and its eight
  // neighbours (north-west first, row by row), its curvature c[4].
  struct Stencil {
    float c[9];
    float r;
    float inverse;  // 1 / c[4] (on a node two or more steps from every edge)
  };
  std::vector<int> stencil_of;  // per node, index in stencils or -1
  Buffer<Stencil> stencils;
  // The bending and the membrane's terms of a node two or more steps from every edge,
  // the same at every such node: its slope is the sum of these times the 13 nodes
  // around it (centre, the nodes one and two steps along the row and the column, the
  // four diagonal ones). Such a node's stencil holds them too, added to the misfit's.
  struct Plate {
    double centre, x1, y1, x2, y2, corner;
    double inverse;  // 1 / centre
  } plate;
};

// The plate's terms at a level: z_xx^2 and z_yy^2 give [1 -4 6 -4 1] along the row
// (times 1 / a^4) and the column, 2 z_xy^2 over the four cells 2 / a^2 times corners 1,
// sides -2, centre 4, and the membrane t [-1 2 -1] each way (1 / a^2 along the row).
Level::Plate plate_of(double aspect, double tension) {
  const double ax = 1 / (aspect * aspect);
  Level::Plate b;
  b.centre = 6 * ax * ax + 6 + 8 * ax + tension * (2 * ax + 2);
  b.x1 = -4 * ax * ax - 4 * ax - tension * ax;
  b.y1 = -4 - 4 * ax - tension;
  b.x2 = ax * ax;
  b.y2 = 1;
  b.corner = 2 * ax;
  b.inverse = 1 / b.centre;
  return b;
}

// Nodes a side at a step of `step` full-grid nodes: enough to cover all n.
int side(int n, int step) { return (n - 1 + step - 1) / step + 1; }

// Index of M[k][l] in the upper triangle.
constexpr int TRIANGLE[4][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}};

// Where each node row's points start in points (ordered by row), and one past the end.
using RowStarts = std::vector<std::size_t>;

RowStarts row_starts(const std::vector<SurfacePoint>& points, int rows) {
  RowStarts first(static_cast<std::size_t>(rows) + 1, points.size());
  for (std::size_t k = points.size(); k-- > 0;) first[static_cast<std::size_t>(point_row(points[k], rows))] = k;
  for (int r = rows; r-- > 0;) {
    first[static_cast<std::size_t>(r)] = std::min(first[static_cast<std::size_t>(r)], first[static_cast<std::size_t>(r) + 1]);
  }
  return first;
}

// Runs f(i) for every i below n, claimed one at a time on up to `threads` threads.
template <class F>
void on_rows(int n, int threads, const F& f) {
  std::atomic<int> next{0};
  host::run_on_threads(std::clamp(threads, 1, std::max(1, n)), [&](int) {
    for (int i; (i = next.fetch_add(1)) < n;) f(i);
  });
}

// The level at steps su, sv, without its cells or ranges yet.
Level level_at(const SurfaceProblem& p, int su, int sv) {
  Level l;
  l.step_u = su;
  l.step_v = sv;
  l.aspect = p.aspect * sv / su;
  l.tension = p.tension * su * su;
  l.rows = side(p.rows, su);
  l.cols = side(p.cols, sv);
  l.plate = plate_of(l.aspect, l.tension);
  return l;
}

// The level's ranges: the problem's own on the full grid, a copy of its nodes' on a coarser one.
void take_ranges(Level& l, const SurfaceProblem& p) {
  const int su = l.step_u, sv = l.step_v;
  const std::size_t n = static_cast<std::size_t>(l.rows) * l.cols;
  if (su == 1 && sv == 1) {
    l.lo = p.lo;
    l.hi = p.hi;
    return;
  }
  l.own_lo.assign(n, -HUGE_VALF);
  l.own_hi.assign(n, HUGE_VALF);
  for (int i = 0; i < l.rows; ++i) {
    for (int j = 0; j < l.cols; ++j) {
      const int fi = i * su, fj = j * sv;
      if (fi >= p.rows || fj >= p.cols) continue;
      const std::size_t f = static_cast<std::size_t>(fi) * p.cols + fj;
      l.own_lo[static_cast<std::size_t>(i) * l.cols + j] = p.lo[f];
      l.own_hi[static_cast<std::size_t>(i) * l.cols + j] = p.hi[f];
    }
  }
  l.lo = l.own_lo;
  l.hi = l.own_hi;
}

// Numbers the cells of each cell row that `has(i, q)` marks (q its index), row by row,
// then hands every row's cells to `fill(i)`. Rows in parallel, each row's own numbering,
// so the same on any number of threads.
template <class Has, class Fill>
void number_cells(Level& l, int threads, const Has& has, const Fill& fill) {
  const int cc = l.cols - 1, cell_rows = l.rows - 1;
  l.cell_of.assign(static_cast<std::size_t>(cell_rows) * cc, -1);
  std::vector<int> count(static_cast<std::size_t>(cell_rows) + 1, 0);
  on_rows(cell_rows, threads, [&](int i) {
    int k = 0;  // counted here: the rows' counts share cache lines
    has(i, [&](std::size_t q) {
      int& c = l.cell_of[q];
      if (c < 0) c = k++;
    });
    count[static_cast<std::size_t>(i) + 1] = k;
  });
  for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  l.cells = Buffer<Level::Cell>(static_cast<std::size_t>(count.back()));
  on_rows(cell_rows, threads, [&](int i) {
    const int offset = count[static_cast<std::size_t>(i)];
    std::fill(l.cells.begin() + offset, l.cells.begin() + count[static_cast<std::size_t>(i) + 1], Level::Cell{});
    for (std::size_t q = static_cast<std::size_t>(i) * cc; q < static_cast<std::size_t>(i + 1) * cc; ++q) {
      if (l.cell_of[q] >= 0) l.cell_of[q] += offset;
    }
    fill(i);
  });
}

// Cell of the full grid that point s lies in (the last row's and column's cells take the
// points on the grid's edge), and where in it: fu down, fv across, 0 to 1.
[[gnu::always_inline]] inline std::size_t cell_place(const Level& l, const SurfacePoint& s, double& fu,
                                                      double& fv) {
  const double u = s.u, v = s.v;
  const int i = std::clamp(static_cast<int>(std::floor(u)), 0, l.rows - 2);
  const int j = std::clamp(static_cast<int>(std::floor(v)), 0, l.cols - 2);
  fu = std::clamp(u - i, 0.0, 1.0);
  fv = std::clamp(v - j, 0.0, 1.0);
  return static_cast<std::size_t>(i) * (l.cols - 1) + j;
}

// Adds the points' misfit to their cells, in their order.
ALSO_FOR_AVX2 void add_points(Level& l, const SurfacePoint* points, std::size_t count) {
  for (std::size_t q = 0; q < count; ++q) {
    const SurfacePoint& s = points[q];
    double fu, fv;
    Level::Cell& cell = l.cells[static_cast<std::size_t>(l.cell_of[cell_place(l, s, fu, fv)])];
    const double b[4] = {(1 - fu) * (1 - fv), (1 - fu) * fv, fu * (1 - fv), fu * fv};
    const double w = POINT_WEIGHT;
    for (int k = 0; k < 4; ++k) {
      cell.v[k] += static_cast<float>(w * s.z * b[k]);
      for (int m = k; m < 4; ++m) cell.m[TRIANGLE[k][m]] += static_cast<float>(w * b[k] * b[m]);
    }
  }
}

// The full grid's cells from the points: each cell's sum in the points' order.
void cells_from_points(Level& l, const SurfaceProblem& p, const std::vector<SurfacePoint>& points,
                       const RowStarts& starts, int threads) {
  const int cell_rows = l.rows - 1;
  // The points of cell row i: node row i, the last one all beyond.
  const auto points_of = [&](int i) {
    const int last = i == cell_rows - 1 ? p.rows : std::min(p.rows, i + 1);
    return std::pair{starts[static_cast<std::size_t>(std::min(p.rows, i))],
                     starts[static_cast<std::size_t>(last)]};
  };
  number_cells(
      l, threads,
      [&](int i, const auto& mark) {
        const auto [from, to] = points_of(i);
        for (std::size_t q = from; q < to; ++q) {
          double fu, fv;
          mark(cell_place(l, points[q], fu, fv));
        }
      },
      [&](int i) {
        const auto [from, to] = points_of(i);
        add_points(l, points.data() + from, to - from);
      });
}

// P of a fine cell in the first or the second half (of rows when by_rows, else of
// columns) of its coarse cell: the coarse corners' weights at its corners, kept by coarse
// corner n as its one or two fine corners from[n] (in order) and their weights.
struct Blend {
  int count[4];
  int from[4][2];
  double weight[4][2];
};

constexpr Blend blend_of(bool by_rows, int half) {
  // Where the fine cell's rows and columns lie across the coarse cell.
  const double r0 = by_rows ? 0.5 * half : 0, r1 = by_rows ? r0 + 0.5 : 1;
  const double s0 = by_rows ? 0 : 0.5 * half, s1 = by_rows ? 1 : s0 + 0.5;
  const double r[2] = {r0, r1}, s[2] = {s0, s1};
  Blend P{};
  for (int n = 0; n < 4; ++n) {
    P.count[n] = 0;
    const int A = n / 2, B = n % 2;
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        const double w = (A ? r[a] : 1 - r[a]) * (B ? s[b] : 1 - s[b]);
        if (w == 0) continue;
        P.from[n][P.count[n]] = 2 * a + b;
        P.weight[n][P.count[n]++] = w;
      }
    }
  }
  return P;
}

// Adds fine cell m's form, through the blends of its half, to its coarse cell's: the
// products over P's nonzero entries alone, in order (the zeros' terms add nothing), the
// blends known here so that the loops unroll into straight sums.
template <bool BY_ROWS, int HALF>
void add_fine_cell(const Level::Cell& m, Level::Cell& out) {
  static constexpr Blend P = blend_of(BY_ROWS, HALF);
  double M[4][4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n) M[k][n] = m.m[TRIANGLE[k][n]];
  }
  double MP[4][4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n) {
      double sum = M[k][P.from[n][0]] * P.weight[n][0];
      if (P.count[n] == 2) sum += M[k][P.from[n][1]] * P.weight[n][1];
      MP[k][n] = sum;
    }
  }
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    double v = out.v[k];
#pragma GCC unroll 2
    for (int e = 0; e < P.count[k]; ++e) v += P.weight[k][e] * m.v[P.from[k][e]];
    out.v[k] = static_cast<float>(v);
#pragma GCC unroll 4
    for (int n = k; n < 4; ++n) {
      double add = P.weight[k][0] * MP[P.from[k][0]][n];
      if (P.count[k] == 2) add += P.weight[k][1] * MP[P.from[k][1]][n];
      out.m[TRIANGLE[k][n]] = static_cast<float>(out.m[TRIANGLE[k][n]] + add);
    }
  }
}

// Adds fine cell rows from .. to - 1 to coarse cell row i.
ALSO_FOR_AVX2 void add_fine_rows(Level& c, const Level& f, int i, int from, int to, bool by_rows) {
  const int fcc = f.cols - 1, ccc = c.cols - 1;
  for (int fi = from; fi < to; ++fi) {
    const int* fine = f.cell_of.data() + static_cast<std::size_t>(fi) * fcc;
    const int* coarse = c.cell_of.data() + static_cast<std::size_t>(i) * ccc;
    for (int fj = 0; fj < fcc; ++fj) {
      const int at = fine[fj];
      if (at < 0) continue;
      const Level::Cell& m = f.cells[static_cast<std::size_t>(at)];
      if (by_rows) {
        Level::Cell& out = c.cells[static_cast<std::size_t>(coarse[fj])];
        if (fi - 2 * i == 0) {
          add_fine_cell<true, 0>(m, out);
        } else {
          add_fine_cell<true, 1>(m, out);
        }
      } else {
        Level::Cell& out = c.cells[static_cast<std::size_t>(coarse[fj / 2])];
        if (fj % 2 == 0) {
          add_fine_cell<false, 0>(m, out);
        } else {
          add_fine_cell<false, 1>(m, out);
        }
      }
    }
  }
}

// A coarser level's cells from the finer level's (one axis halved): each fine cell lies
// in one coarse cell, its corners the coarse cell's bilinear blends, so its form
// z_f.M.z_f - 2 v.z_f becomes z_c.(P^T M P).z_c - 2 (P^T v).z_c, P the blends: the same
// misfit the points would give, at a cost per fine cell rather than per point.
void cells_from_finer(Level& c, const Level& f, int threads) {
  const bool by_rows = c.step_u != f.step_u;  // the axis halved
  const int fcc = f.cols - 1, ccc = c.cols - 1;
  // The fine cell rows in coarse cell row i.
  const auto fine_rows = [&](int i) {
    return by_rows ? std::pair{2 * i, std::min(2 * i + 2, f.rows - 1)} : std::pair{i, i + 1};
  };
  number_cells(
      c, threads,
      [&](int i, const auto& mark) {
        const auto [from, to] = fine_rows(i);
        for (int fi = from; fi < to; ++fi) {
          for (int fj = 0; fj < fcc; ++fj) {
            if (f.cell_of[static_cast<std::size_t>(fi) * fcc + fj] >= 0) {
              mark(static_cast<std::size_t>(i) * ccc + (by_rows ? fj : fj / 2));
            }
          }
        }
      },
      [&](int i) {
        const auto [from, to] = fine_rows(i);
        add_fine_rows(c, f, i, from, to, by_rows);
      });
}

// Adds what cell m makes of the move of its corner K (north-west, north-east,
// south-west, south-east) to that node's stencil sums: the cell's corner n is the node's
// neighbour (n / 2 - K / 2, n % 2 - K % 2).
template <int K>
void add_corner(const Level::Cell& m, double (&c)[9], double& r) {
  [&]<int... N>(std::integer_sequence<int, N...>) {
    ((c[(N / 2 - K / 2 + 1) * 3 + (N % 2 - K % 2 + 1)] += m.m[TRIANGLE[K][N]]), ...);
  }(std::make_integer_sequence<int, 4>{});
  r += m.v[K];
}

// The cells of cell row a of l (none beyond the grid's); cell b of them, -1 where a cell
// has no data.
const int* cell_row(const Level& l, int a) {
  return a < 0 || a >= l.rows - 1 ? nullptr : l.cell_of.data() + static_cast<std::size_t>(a) * (l.cols - 1);
}
int cell_in(const Level& l, const int* row, int b) {
  return row == nullptr || b < 0 || b >= l.cols - 1 ? -1 : row[b];
}

// The stencils of node row i, numbered from offset.
ALSO_FOR_AVX2 void stencil_row(Level& l, int i, int offset) {
  const int R = l.rows, C = l.cols;
  const Level::Plate& b = l.plate;
  const double plate[9] = {b.corner, b.y1, b.corner, b.x1, b.centre, b.x1, b.corner, b.y1, b.corner};
  const int *north = cell_row(l, i - 1), *south = cell_row(l, i);
  const bool inner_row = i >= 2 && i <= R - 3;
  for (int j = 0; j < C; ++j) {
    int& s = l.stencil_of[static_cast<std::size_t>(i) * C + j];
    if (s < 0) continue;
    s += offset;
    double c[9] = {}, r = 0;
    // The node is corner k of the cell whose north-west node is (i - k / 2, j - k % 2).
    const auto from = [&](int at) -> const Level::Cell& { return l.cells[static_cast<std::size_t>(at)]; };
    if (const int at = cell_in(l, south, j); at >= 0) add_corner<0>(from(at), c, r);
    if (const int at = cell_in(l, south, j - 1); at >= 0) add_corner<1>(from(at), c, r);
    if (const int at = cell_in(l, north, j); at >= 0) add_corner<2>(from(at), c, r);
    if (const int at = cell_in(l, north, j - 1); at >= 0) add_corner<3>(from(at), c, r);
    if (inner_row && j >= 2 && j <= C - 3) {
      for (int k = 0; k < 9; ++k) c[k] += plate[k];
    }
    Level::Stencil& out = l.stencils[static_cast<std::size_t>(s)];
    for (int k = 0; k < 9; ++k) out.c[k] = static_cast<float>(c[k]);
    out.r = static_cast<float>(r);
    out.inverse = static_cast<float>(1 / static_cast<double>(out.c[4]));
  }
}

// The nodes' stencils from the level's cells, which are then let go.
void make_stencils(Level& l, int threads) {
  const int R = l.rows, C = l.cols;
  const auto cell = [&](const int* row, int b) { return cell_in(l, row, b); };
  // Numbered row by row, each row's count first, on every core.
  l.stencil_of.assign(static_cast<std::size_t>(R) * C, -1);
  std::vector<int> count(static_cast<std::size_t>(R) + 1, 0);
  on_rows(R, threads, [&](int i) {
    const int *north = cell_row(l, i - 1), *south = cell_row(l, i);
    int* out = l.stencil_of.data() + static_cast<std::size_t>(i) * C;
    int k = 0;
    for (int j = 0; j < C; ++j) {
      if (cell(north, j - 1) >= 0 || cell(north, j) >= 0 || cell(south, j - 1) >= 0 || cell(south, j) >= 0) {
        out[j] = k++;
      }
    }
    count[static_cast<std::size_t>(i) + 1] = k;
  });
  for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  l.stencils = Buffer<Level::Stencil>(static_cast<std::size_t>(count.back()));
  on_rows(R, threads, [&](int i) { stencil_row(l, i, count[static_cast<std::size_t>(i)]); });
  std::vector<int>().swap(l.cell_of);
  Buffer<Level::Cell>().swap(l.cells);
}

// Moves node (i, j) to its least energy, kept to its range; its move. For a node within
// two steps of an edge, where the plate's terms depend on which neighbours there are.
ALSO_FOR_AVX2 double move_edge_node(Level& l, int i, int j, double ax, double ac) {
  const int R = l.rows, C = l.cols;
  const std::size_t p = static_cast<std::size_t>(i) * C + j;
  double g = 0, h = 0;
  // The bending terms the node takes part in, from the surface around it.
  const double* z = l.z.data();
  const auto zd = [&](std::ptrdiff_t d) { return static_cast<double>(z[static_cast<std::ptrdiff_t>(p) + d]); };
  const std::ptrdiff_t c = C;
  const auto xx = [&](std::ptrdiff_t q) { return (zd(q - 1) - 2 * zd(q) + zd(q + 1)) * ax; };
  const auto yy = [&](std::ptrdiff_t q) { return zd(q - c) - 2 * zd(q) + zd(q + c); };
  const auto xy = [&](std::ptrdiff_t q) { return (zd(q) - zd(q + 1) - zd(q + c) + zd(q + c + 1)) * ac; };
  // z_xx at j-1, j, j+1 where defined.
  if (j >= 2) g += ax * xx(-1), h += ax * ax;
  if (j >= 1 && j <= C - 2) g += -2 * ax * xx(0), h += 4 * ax * ax;
  if (j <= C - 3) g += ax * xx(1), h += ax * ax;
  if (i >= 2) g += yy(-c), h += 1;
  if (i >= 1 && i <= R - 2) g += -2 * yy(0), h += 4;
  if (i <= R - 3) g += yy(c), h += 1;
  // The four cells around the node, weight 2.
  if (i >= 1 && j >= 1) g += 2 * ac * xy(-c - 1), h += 2 * ac * ac;
  if (i >= 1 && j <= C - 2) g -= 2 * ac * xy(-c), h += 2 * ac * ac;
  if (i <= R - 2 && j >= 1) g -= 2 * ac * xy(-1), h += 2 * ac * ac;
  if (i <= R - 2 && j <= C - 2) g += 2 * ac * xy(0), h += 2 * ac * ac;
  if (l.tension > 0) {
    // The membrane's pull: each edge's squared slope.
    double across = 0, along = 0;
    int nx = 0, ny = 0;
    const double zp = l.z[p];
    if (j >= 1) across += zp - l.z[p - 1], ++nx;
    if (j <= C - 2) across += zp - l.z[p + 1], ++nx;
    if (i >= 1) along += zp - l.z[p - C], ++ny;
    if (i <= R - 2) along += zp - l.z[p + C], ++ny;
    g += l.tension * (across * ax + along);
    h += l.tension * (nx * ax + ny);
  }
  // The points' misfit, from the node's stencil.
  if (const int at = l.stencil_of[p]; at >= 0) {
    const Level::Stencil& st = l.stencils[static_cast<std::size_t>(at)];
    double d = -static_cast<double>(st.r);
    for (int di = -1; di <= 1; ++di) {
      for (int dj = -1; dj <= 1; ++dj) {
        if (i + di < 0 || i + di >= R || j + dj < 0 || j + dj >= C) continue;
        d += static_cast<double>(st.c[(di + 1) * 3 + dj + 1]) *
             l.z[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + di * C + dj)];
      }
    }
    g += d;
    h += st.c[4];
  }
  if (!(h > 0)) return 0;
  const double old = l.z[p];
  const double now =
      std::clamp(old - g / h, static_cast<double>(l.lo[p]), static_cast<double>(l.hi[p]));
  const double dz = now - old;
  if (dz == 0) return 0;
  l.z[p] = now;
  return std::fabs(dz);
}

// The same for a node two or more steps from every edge: the plate's terms are the
// level's constants (folded into the stencil where the node has one). The node to the
// west, moved just before, comes last into the sum, so the next node waits the least.
inline double move_inner_node(Level& l, std::size_t p) {
  const std::ptrdiff_t C = l.cols;
  double* z = l.z.data() + p;
  const auto at = [&](std::ptrdiff_t d) { return static_cast<double>(z[d]); };
  const Level::Plate& b = l.plate;
  double g, inverse;
  const double far = b.x2 * (at(-2) + at(2)) + b.y2 * (at(-2 * C) + at(2 * C));
  if (const int k = l.stencil_of[p]; k >= 0) {
    const Level::Stencil& st = l.stencils[static_cast<std::size_t>(k)];
    const auto c = [&](int q) { return static_cast<double>(st.c[q]); };
    g = far + c(0) * at(-C - 1) + c(1) * at(-C) + c(2) * at(-C + 1) + c(6) * at(C - 1) +
        c(7) * at(C) + c(8) * at(C + 1) + c(4) * at(0) + c(5) * at(1) -
        static_cast<double>(st.r) + c(3) * at(-1);
    inverse = static_cast<double>(st.inverse);
  } else {
    g = far + b.corner * (at(-C - 1) + at(-C + 1) + at(C - 1) + at(C + 1)) +
        b.y1 * (at(-C) + at(C)) + b.centre * at(0) + b.x1 * at(1) + b.x1 * at(-1);
    inverse = b.inverse;
  }
  // Without branches: whether a node moves, and whether it meets its range, changes
  // from node to node and sweep to sweep.
  const double old = z[0];
  const double now =
      std::min(std::max(old - g * inverse, static_cast<double>(l.lo[p])), static_cast<double>(l.hi[p]));
  z[0] = now;
  return std::fabs(now - old);
}

// Rows that move together: a node's move reads rows i-2 to i+2 and writes only itself, so
// rows three apart move in any order, and a few of them side by side node by node keep
// the core busy while each row waits on its last node.
constexpr int ROWS_SIDE_BY_SIDE = 4;
// A team's wait on a core before it sleeps: some tens of microseconds.
constexpr int SPIN_PAUSES = 2000;
// A team's first run of sweeps before it is weighed (each run after a good one twice as
// long), and how much faster than one thread it must be to stay whole.
constexpr int FIRST_TEAM_RUN = 2;
constexpr double TEAM_GAIN = 1.0;

// Moves every node of rows first, first + 3, ... below end; the largest move. (For AVX2
// too: a quarter fewer instructions a move.)
ALSO_FOR_AVX2 double sweep_rows(Level& l, int first, int end) {
  const double a = l.aspect;
  const int R = l.rows, C = l.cols;
  const double ax = 1 / (a * a), ac = 1 / a;
  double largest = 0;
  for (int i0 = first; i0 < end; i0 += 3 * ROWS_SIDE_BY_SIDE) {
    int rows[ROWS_SIDE_BY_SIDE], n = 0, inner = 0;
    for (int i = i0; i < end && n < ROWS_SIDE_BY_SIDE; i += 3) rows[n++] = i;
    const auto inner_row = [&](int i) { return i >= 2 && i <= R - 3; };
    for (int k = 0; k < n; ++k) inner += inner_row(rows[k]);
    for (int j = 0; j < C; ++j) {
      if (j >= 2 && j <= C - 3 && inner == n) {
        for (int k = 0; k < n; ++k) {
          largest = std::max(largest, move_inner_node(l, static_cast<std::size_t>(rows[k]) * C + j));
        }
        continue;
      }
      for (int k = 0; k < n; ++k) {
        const int i = rows[k];
        const double m = inner_row(i) && j >= 2 && j <= C - 3
                             ? move_inner_node(l, static_cast<std::size_t>(i) * C + j)
                             : move_edge_node(l, i, j, ax, ac);
        largest = std::max(largest, m);
      }
    }
  }
  return largest;
}

std::atomic<bool> teams_shrink{false};

// Sweeps until no node moves more than tolerance, at most sweeps times: the rows of
// each third in parallel, the thirds in turn. done counts the node moves so far, of total;
// alone, the time one thread took a node's move on the last level it solved alone.
struct Work {
  double done = 0, total = 1;
  const std::function<void(double)>* progress = nullptr;
  double alone = 0;  // seconds a move, 0 until measured
};

// Waits until value is past below. When the team has cores to spare, a short spin
// first: a thread woken from the kernel onto an idle processor starts tens of
// microseconds late, about what a third of a sweep takes. Otherwise straight to the
// kernel, so that the thread waited for gets the core.
template <typename T>
void wait_past(const std::atomic<T>& value, T below, bool spin) {
  if (spin) {
    for (int k = 0; k < SPIN_PAUSES; ++k) {
      if (value.load(std::memory_order_acquire) > below) return;
      _mm_pause();
    }
  }
  for (T now; (now = value.load(std::memory_order_acquire)) <= below;) {
    value.wait(now, std::memory_order_acquire);
  }
}

// Where a team's threads wait for each other, once a sweep: the last to arrive does the
// sweep's accounting before it lets the others on.
class Meeting {
 public:
  template <class Last>
  void wait(int size, bool spin, const Last& last) {
    const unsigned gen = generation_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == size) {
      arrived_.store(0, std::memory_order_relaxed);
      last();
      generation_.fetch_add(1, std::memory_order_release);
      generation_.notify_all();
      return;
    }
    wait_past(generation_, gen, spin);
  }

 private:
  std::atomic<int> arrived_{0};
  std::atomic<unsigned> generation_{0};
};

// A team of threads for a level's solve, each with its own band of rows. A sweep moves
// the rows of each third in turn (a row reads none of the rows three apart, so each
// third's order is free and the result the same on any number of threads); a row's move
// reads two rows away at most, so a band starts a third once the bands beside it have
// finished the third before, and the whole team meets only at the sweep's end. The
// caller's thread tells the progress.
//
// The team is weighed as it goes, in runs of sweeps, against what one thread took a move
// on the levels solved alone: where its members keep waiting for each other (a core
// taken by another program, a processor the host gives late) it is no faster than one
// thread, and halves. The surface is the same whatever the team.
void solve(Level& l, int sweeps, double tolerance, int threads, Work& work) {
  using Clock = std::chrono::steady_clock;
  const int R = l.rows;
  const double nodes = static_cast<double>(l.z.size());
  // A team waits for its slowest at every third of a sweep: no more threads than the
  // machine has cores free.
  const bool shrink = teams_shrink.load(std::memory_order_relaxed);
  const int idle = shrink ? threads : host::idle_cores();
  threads = std::clamp(std::min(threads, idle), 1, std::max(1, R / 6));
  const bool spin = idle > threads;
  struct alignas(64) Band {
    std::atomic<int> steps{0};  // thirds done
    double move = 0;            // the largest move of this sweep
  };
  bool finished = false, paused = false;
  int sweep = 0, run_end = 0;
  std::exception_ptr thrown;
  const Clock::time_point begun = Clock::now();
  int team = threads;
  for (int run = FIRST_TEAM_RUN; !finished;) {
    std::vector<Band> bands(static_cast<std::size_t>(team));
    Meeting meet;
    run_end = team == 1 ? sweeps : std::min(sweeps, sweep + run);
    const int run_start = sweep;
    const auto account = [&] {
      ++sweep;
      work.done += nodes;
      double m = 0;
      for (Band& b : bands) m = std::max(m, b.move), b.move = 0;
      finished = thrown || m < tolerance || sweep >= sweeps;
      paused = finished || sweep >= run_end;
    };
    const Clock::time_point run_begun = Clock::now();
    host::run_team(team, [&](int t, int size) {
      Band& mine = bands[static_cast<std::size_t>(t)];
      const int from = static_cast<int>(static_cast<long long>(R) * t / size);
      const int to = static_cast<int>(static_cast<long long>(R) * (t + 1) / size);
      int steps = 0;
      // Runs f once the neighbouring bands have done as many steps as this one.
      const auto step = [&](const auto& f) {
        for (const int n : {t - 1, t + 1}) {
          if (n < 0 || n >= size) continue;
          wait_past(bands[static_cast<std::size_t>(n)].steps, steps - 1, spin);
        }
        f();
        mine.steps.store(++steps, std::memory_order_release);
        mine.steps.notify_all();
      };
      for (bool done = false; !done;) {
        for (int third = 0; third < 3; ++third) {
          step([&] {
            mine.move = std::max(mine.move, sweep_rows(l, from + (third - from % 3 + 3) % 3, to));
          });
        }
        meet.wait(size, spin, account);
        done = paused;
        if (t == 0 && !thrown) {
          // Told while the others go on; what it throws ends the solve at the next meeting.
          try {
            if (*work.progress) (*work.progress)(std::min(1.0, work.done / work.total));
          } catch (...) {
            thrown = std::current_exception();
          }
        }
      }
    });
    if (thrown) break;
    const double took = std::chrono::duration<double>(Clock::now() - run_begun).count();
    const double moves = nodes * (sweep - run_start);
    if (team == 1) {
      // The latest measure of one thread's pace, from a level that went to one thread.
      if (threads > 1 && moves > 0) work.alone = took / moves;
      continue;
    }
    if (shrink || (work.alone > 0 && took * TEAM_GAIN > moves * work.alone)) {
      team = std::max(1, team / 2);
      run = FIRST_TEAM_RUN;
    } else {
      run *= 2;
    }
  }
  if (thrown) std::rethrow_exception(thrown);
  if (threads == 1 && sweep > 0) {
    work.alone = std::chrono::duration<double>(Clock::now() - begun).count() / (nodes * sweep);
  }
  if (host::phases::told()) {
    char step[80];
    std::snprintf(step, sizeof step, "solve %dx%d, %d sweeps, %d threads (%d at the end)", l.rows,
                  l.cols, sweep, threads, team);
    host::phases::mark(step);
  }
}

// Frees everything of a solved level but its surface.
void release(Level& l) {
  for (auto* v : {&l.own_lo, &l.own_hi}) std::vector<float>().swap(*v);
  l.lo = l.hi = {};
  std::vector<int>().swap(l.cell_of);
  Buffer<Level::Cell>().swap(l.cells);
  std::vector<int>().swap(l.stencil_of);
  Buffer<Level::Stencil>().swap(l.stencils);
}

// The coarse level's surface, bilinearly, at the fine level's nodes, kept to their ranges.
void prolong(const Level& coarse, Level& fine) {
  fine.z.resize(static_cast<std::size_t>(fine.rows) * fine.cols);
  const int ru = coarse.step_u / fine.step_u, rv = coarse.step_v / fine.step_v;
  for (int i = 0; i < fine.rows; ++i) {
    const double u = static_cast<double>(i) / ru;
    const int ci = std::min(static_cast<int>(u), coarse.rows - 2);
    const double fu = u - ci;
    for (int j = 0; j < fine.cols; ++j) {
      const double v = static_cast<double>(j) / rv;
      const int cj = std::min(static_cast<int>(v), coarse.cols - 2);
      const double fv = v - cj;
      const std::size_t c = static_cast<std::size_t>(ci) * coarse.cols + cj;
      const auto cz = [&](std::size_t q) { return static_cast<double>(coarse.z[q]); };
      const double z = (1 - fu) * ((1 - fv) * cz(c) + fv * cz(c + 1)) +
                       fu * ((1 - fv) * cz(c + coarse.cols) + fv * cz(c + coarse.cols + 1));
      const std::size_t p = static_cast<std::size_t>(i) * fine.cols + j;
      fine.z[p] = std::clamp(z, static_cast<double>(fine.lo[p]), static_cast<double>(fine.hi[p]));
    }
  }
}

}  // namespace

bool shrink_teams_always(bool on) { return teams_shrink.exchange(on); }

void order_by_row(std::vector<SurfacePoint>& points, int rows, int threads) {
  // A counting sort in runs of points, one run a thread: each run's rows counted, each
  // run's points of a row placed after the earlier runs' points of that row.
  const std::size_t n = points.size();
  const int runs = std::clamp(static_cast<int>(n / POINTS_PER_THREAD), 1, std::max(1, threads));
  const auto run_of = [&](int t) { return std::pair{n * t / runs, n * (t + 1) / runs}; };
  const std::size_t width = static_cast<std::size_t>(rows) + 1;
  std::vector<std::size_t> at(width * runs, 0);  // run t's row r at at[t * width + r]
  host::run_on_threads(runs, [&](int t) {
    const auto [from, to] = run_of(t);
    std::size_t* count = &at[width * t];
    for (std::size_t k = from; k < to; ++k) ++count[point_row(points[k], rows)];
  });
  std::size_t next = 0;
  for (std::size_t r = 0; r < width; ++r) {
    for (std::size_t t = 0; t < static_cast<std::size_t>(runs); ++t) {
      const std::size_t c = at[t * width + r];
      at[t * width + r] = next;
      next += c;
    }
  }
  std::vector<SurfacePoint> ordered(n);
  host::run_on_threads(runs, [&](int t) {
    const auto [from, to] = run_of(t);
    std::size_t* place = &at[width * t];
    for (std::size_t k = from; k < to; ++k) ordered[place[point_row(points[k], rows)]++] = points[k];
  });
  points = std::move(ordered);
}

std::vector<float> fill_surface(SurfaceProblem p) {
  const double tolerance = TOLERANCE * p.interval;
  const auto threads_for = [&](double nodes) {
    return std::clamp(static_cast<int>(nodes / NODES_PER_THREAD), 1, p.threads);
  };
  const auto threads = [&](const Level& l) { return threads_for(static_cast<double>(l.z.size())); };
  // Coarser grids, each halving the axis of the shorter ground step while it has nodes
  // to spare, down to a few nodes a side. (Halving both at once, where the steps are
  // alike, is 15 % faster but leaves a long ridge 20 % worse.)
  std::vector<std::pair<int, int>> steps{{1, 1}};
  for (;;) {
    auto [su, sv] = steps.back();
    const bool rows_left = (p.rows - 1) / (2 * su) + 1 >= MIN_SIDE;
    const bool cols_left = (p.cols - 1) / (2 * sv) + 1 >= MIN_SIDE;
    if (!rows_left && !cols_left) break;
    // A row step is su on the ground, a column step aspect x sv.
    if (rows_left && (!cols_left || su <= p.aspect * sv)) {
      su *= 2;
    } else {
      sv *= 2;
    }
    steps.emplace_back(su, sv);
  }
  double mean = 0;
  for (const SurfacePoint& s : p.points) mean += s.z;
  mean = p.points.empty() ? 0 : mean / static_cast<double>(p.points.size());

  const auto nodes_at = [&](std::pair<int, int> step) {
    return static_cast<double>(side(p.rows, step.first)) * side(p.cols, step.second);
  };
  // Sweeps of each grid: many on the coarse ones, fewer where a grid is large, FINE_SWEEPS
  // on the full one.
  const auto sweeps_of = [&](std::size_t k) {
    if (k == 0) return FINE_SWEEPS;
    const double nodes = nodes_at(steps[k]);
    return static_cast<int>(std::clamp(COARSE_WORK / nodes, double{COARSE_MIN_SWEEPS}, double{COARSE_SWEEPS}));
  };
  std::vector<SurfacePoint> ordered;
  const std::vector<SurfacePoint>* points = &p.points;
  RowStarts starts = std::move(p.row_starts);
  if (starts.size() != static_cast<std::size_t>(p.rows) + 1) {
    const auto by_row = [&](const SurfacePoint& a, const SurfacePoint& b) {
      return point_row(a, p.rows) < point_row(b, p.rows);
    };
    if (!std::is_sorted(p.points.begin(), p.points.end(), by_row)) {
      ordered = p.points;
      order_by_row(ordered, p.rows, p.threads);
      points = &ordered;
    }
    starts = row_starts(*points, p.rows);
  }
  Work work;
  work.progress = &p.progress;
  work.total = 0;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    work.total += sweeps_of(k) * nodes_at(steps[k]);
  }
  // Every level's cells, finest first, each coarser one's from the one before, each
  // level's cells then gathered into its nodes' stencils and let go; the points go once
  // the finest cells are made.
  std::vector<Level> levels;
  levels.reserve(steps.size());
  const auto to_stencils = [&](Level& l) { make_stencils(l, threads_for(nodes_at({l.step_u, l.step_v}))); };
  for (const auto& [su, sv] : steps) {
    Level l = level_at(p, su, sv);
    if (levels.empty()) {
      cells_from_points(l, p, *points, starts,
                        std::clamp(static_cast<int>(points->size() / POINTS_PER_THREAD), 1, p.threads));
      std::vector<SurfacePoint>().swap(ordered);
      std::vector<SurfacePoint>().swap(p.points);
    } else {
      Level& f = levels.back();
      cells_from_finer(l, f, std::clamp(static_cast<int>(f.cells.size() / CELLS_PER_THREAD), 1, p.threads));
      to_stencils(f);
    }
    levels.push_back(std::move(l));
  }
  to_stencils(levels.back());
  host::phases::mark("cell forms, stencils");
  Level* coarse = &levels.back();
  take_ranges(*coarse, p);
  coarse->z.assign(static_cast<std::size_t>(coarse->rows) * coarse->cols, static_cast<float>(mean));
  for (std::size_t k = 0; k < coarse->z.size(); ++k) {
    coarse->z[k] = std::clamp(coarse->z[k], static_cast<double>(coarse->lo[k]), static_cast<double>(coarse->hi[k]));
  }
  solve(*coarse, sweeps_of(steps.size() - 1), tolerance, threads(*coarse), work);
  for (std::size_t k = steps.size() - 1; k-- > 0;) {
    // Only the coarse surface is needed from here.
    release(*coarse);
    Level& fine = levels[k];
    take_ranges(fine, p);
    prolong(*coarse, fine);
    std::vector<double>().swap(coarse->z);
    coarse = &fine;
    solve(*coarse, sweeps_of(k), tolerance, threads(*coarse), work);
  }
  // The grid as floats once the rest of the level is let go.
  Level& full = levels.front();
  release(full);
  std::vector<float> out(full.z.begin(), full.z.end());
  return out;
}
