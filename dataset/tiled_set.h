// A tiled set: a contour area too large for one dataset, kept as a regular grid of tile
// datasets in a folder SITE/ (each tile three ordinary files SITE_R03C07.hdr/.atr/.bin and
// its sidecar), with the index SITE/SITE.tiles.json that lists the tiles in order and says
// which pieces continue which: a line cut where it leaves a tile (or split at a segment's
// point limit) goes on in the next piece, which starts on the very point the piece before
// it ends on. SITE.tiles.gpkg beside it shows the same tiles in a GIS; no program reads it.
//
// The index (JSON):
//   "tiled_set": 1, "site": "SITE", "rows", "cols", "north", "west", "tile_lat",
//   "tile_lon" (degrees: the grid's north-west corner and a tile's size),
//   "tiles": [{"name", "path" (the tile's base name from the folder: "SITE_R00C00" or
//              "R00C00/SITE_R00C00"), "row", "col", "segments", "points",
//              "extent": [west, south, east, north] of its points,
//              "continues": [s, t, p, ...]: its segment s (from 0) continues segment p of
//              tile t (the tile's place in "tiles")}]
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TileEntry {
  std::string name, path;
  int row = 0, col = 0;
  std::int64_t segments = 0, points = 0;
  std::array<double, 4> extent{};            // west, south, east, north
  std::vector<std::int32_t> continues;       // triples s, t, p
};

struct TiledSetIndex {
  std::string site;
  int rows = 0, cols = 0;
  double north = 0, west = 0, tile_lat = 0, tile_lon = 0;
  std::vector<TileEntry> tiles;  // in tile order: by row from the north, then by column
};

// The index file of the set that name names, or "" when name names no set: a folder
// holding LEAF.tiles.json, or the path of a SITE.tiles.json or SITE.tiles.gpkg (the
// index beside it is read).
std::string tiled_set_index(const std::string& name);

// Reads and checks the index: every tile path relative and inside the folder, each a
// base name a dataset can have, continuations naming tiles listed. Throws
// std::runtime_error naming the file and what is wrong.
TiledSetIndex read_tiled_set(const std::string& index_path);

// The index as text.
std::string tiled_set_text(const TiledSetIndex& index);
