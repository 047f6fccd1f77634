/*
 * Lays a grid over a box, finds the cell of a point, cuts lines at cell changes and builds names
 * from cell positions. cut_line() relies on cell_of() for every decision, so the clamping there
 * also settles where stray points go. Names depend on the grid's size, so one set must be named
 * with one grid.
 */
#include "tiling/tile_grid.h"

#include <algorithm>
#include <cmath>

namespace {

int digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  // Callers pass the highest index, so 150 rows (149) need three digits and row 7 becomes 007.
  return std::max(d, 2);
}

std::string padded(int v, int width) {
  std::string s = std::to_string(v);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
}

std::string row_col(const TileGrid& grid, int row, int col) {
  return "R" + padded(row, digits(grid.rows - 1)) + "C" + padded(col, digits(grid.cols - 1));
}

}  // namespace

TileGrid TileGrid::over(double south, double west, double north, double east, double tile_lat,
                        double tile_lon) {
  TileGrid g;
  g.north = north;
  g.west = west;
  g.tile_lat = tile_lat;
  g.tile_lon = tile_lon;
  // Rounding up lets the last row reach past the south edge: 2.5 degrees in tiles of 1 make 3
  // rows.
  g.rows = std::max(1, static_cast<int>(std::ceil((north - south) / tile_lat)));
  g.cols = std::max(1, static_cast<int>(std::ceil((east - west) / tile_lon)));
  return g;
}

int TileGrid::cell_of(float lat, float lon) const {
  const double r = std::floor((north - static_cast<double>(lat)) / tile_lat);
  const double c = std::floor((static_cast<double>(lon) - west) / tile_lon);
  // Clamped while still a double, since converting an out-of-range value to int is undefined. A
  // point on the far edge, where r equals rows, falls in the last row.
  const int row = std::isnan(r) ? 0 : static_cast<int>(std::clamp(r, 0.0, rows - 1.0));
  const int col = std::isnan(c) ? 0 : static_cast<int>(std::clamp(c, 0.0, cols - 1.0));
  return row * cols + col;
}

void cut_line(const TileGrid& grid, std::span<const DatasetPoint> points,
              std::int64_t max_points,
              const std::function<void(std::size_t, std::size_t, int)>& piece) {
  const std::size_t n = points.size();
  if (n == 0) return;
  // At least 2, because emit advances by count - 1 and a limit of 1 would never move on.
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(max_points, 2));
  // Pieces of at most the limit, each starting on the last point of the one before.
  auto emit = [&](std::size_t first, std::size_t end, int cell) {
    // Five points with a limit of 3 give points 0-2, then 2-4.
    for (std::size_t start = first;;) {
      const std::size_t count = std::min(end - start, limit);
      piece(start, count, cell);
      if (start + count >= end) break;
      start += count - 1;
    }
  };
  std::size_t start = 0;
  int cell = grid.cell_of(points[0].lat, points[0].lon);
  // The last point is not tested, as no edge starts there. For cells A A B B the pieces are points
  // 0-2 in A and 2-3 in B.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const int c = grid.cell_of(points[i].lat, points[i].lon);
    if (c == cell) continue;
    // The edge from point i lies in the next tile: the piece ends on point i.
    emit(start, i + 1, cell);
    start = i;
    cell = c;
  }
  emit(start, n, cell);
}

std::string tile_name(const std::string& site, const TileGrid& grid, int row, int col) {
  return site + "_" + row_col(grid, row, col);
}

bool tiles_need_folders(std::size_t tiles) {
  // The extra one is the overview: 198 tiles still fit in one folder, 199 do not.
  return tiles + 1 > static_cast<std::size_t>(TILES_PER_FOLDER);
}

std::string folder_name(const TileGrid& grid, int row, int col) { return row_col(grid, row, col); }
