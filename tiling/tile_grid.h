// The regular grid of tiles a tiled set is cut into, in degrees from its north-west
// corner: rows from the north, columns from the west. A line is cut where it passes into
// another tile, on one of its own vertices: each edge belongs to the tile of its first
// point, so a piece ends on the first point of the next tile and the next piece starts on
// that same point. No point is made up, so the pieces together are the line exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "dataset/dataset_writer.h"

struct TileGrid {
  double north = 0, west = 0;        // degrees: the grid's corner
  double tile_lat = 1, tile_lon = 1;  // degrees: a tile's size
  int rows = 1, cols = 1;

  // The grid of tiles of this size over the box, at least one tile.
  static TileGrid over(double south, double west, double north, double east, double tile_lat,
                       double tile_lon);
  int cells() const { return rows * cols; }
  // The cell (row * cols + col) that holds the point; a point outside goes to the nearest.
  int cell_of(float lat, float lon) const;
};

// The pieces of a line: piece(first, count, cell) for points[first .. first + count - 1],
// in order along the line, each of at most max_points, each but the first starting on
// the last point of the one before.
void cut_line(const TileGrid& grid, std::span<const DatasetPoint> points,
              std::int64_t max_points,
              const std::function<void(std::size_t first, std::size_t count, int cell)>& piece);

// Names in the chooser's order (by their bytes): SITE_R03C07, with as many digits as the
// grid needs (at least two).
std::string tile_name(const std::string& site, const TileGrid& grid, int row, int col);
// The chooser takes fewer than 200 files from a folder: a set of more tiles than fit
// beside the overview is put in sub-folders of at most TILES_PER_FOLDER tiles each, in
// tile order, each named after its first tile (R03C07).
constexpr int TILES_PER_FOLDER = 199;
bool tiles_need_folders(std::size_t tiles);
std::string folder_name(const TileGrid& grid, int row, int col);
