#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tiling/overview.h"
#include "tiling/tile_grid.h"

namespace {

struct Cut {
  std::size_t first, count;
  int cell;
  bool operator==(const Cut&) const = default;
};

std::vector<Cut> cuts(const TileGrid& g, const std::vector<DatasetPoint>& p, std::int64_t max) {
  std::vector<Cut> out;
  cut_line(g, p, max, [&](std::size_t f, std::size_t c, int cell) { out.push_back({f, c, cell}); });
  return out;
}

// A 2 x 2 grid of 1-degree tiles with its corner at 46 N, 10 E.
const TileGrid GRID = TileGrid::over(44, 10, 46, 12, 1, 1);

// Lines are cut on their own vertices: a piece ends on the first point in the next tile
// and the next piece starts there; a piece longer than the limit is split as the format's
// point limit splits it.
TEST(TileGrid, LinesAreCutOnTheirOwnVertices) {
  EXPECT_EQ(GRID.rows, 2);
  EXPECT_EQ(GRID.cols, 2);
  EXPECT_EQ(GRID.cell_of(45.5f, 10.5f), 0);
  EXPECT_EQ(GRID.cell_of(45.5f, 11.5f), 1);
  EXPECT_EQ(GRID.cell_of(44.5f, 10.5f), 2);
  EXPECT_EQ(GRID.cell_of(44.0f, 12.0f), 3);   // the far edges belong to the last tiles
  EXPECT_EQ(GRID.cell_of(50.0f, 0.0f), 0);    // outside: the nearest
  const struct {
    std::vector<DatasetPoint> points;
    std::int64_t max;
    std::vector<Cut> want;
  } cases[] = {
      {{}, 100, {}},
      {{{45.5f, 10.5f}}, 100, {{0, 1, 0}}},
      {{{45.5f, 10.2f}, {45.5f, 10.8f}}, 100, {{0, 2, 0}}},
      // The last point alone in another tile starts no piece.
      {{{45.5f, 10.2f}, {45.5f, 11.2f}}, 100, {{0, 2, 0}}},
      {{{45.5f, 10.2f}, {45.5f, 10.9f}, {45.5f, 11.2f}, {45.5f, 11.6f}},
       100,
       {{0, 3, 0}, {2, 2, 1}}},
      // Back and forth over an edge.
      {{{45.5f, 10.9f}, {45.5f, 11.1f}, {45.5f, 10.9f}, {44.5f, 10.9f}, {44.4f, 10.9f}},
       100,
       {{0, 2, 0}, {1, 2, 1}, {2, 2, 0}, {3, 2, 2}}},
      {{{45.5f, 10.1f}, {45.5f, 10.2f}, {45.5f, 10.3f}, {45.5f, 10.4f}, {45.5f, 10.5f}},
       2,
       {{0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}}},
      {{{45.5f, 10.1f}, {45.5f, 10.2f}, {45.5f, 10.3f}, {45.5f, 10.4f}, {45.5f, 11.5f},
        {45.5f, 11.6f}},
       3,
       {{0, 3, 0}, {2, 3, 0}, {4, 2, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(cuts(GRID, c.points, c.max), c.want) << c.points.size();
}

// Names sort by their bytes in tile order, however many rows and columns; the overview
// (SITE_ALL) sorts before the tiles.
TEST(TileGrid, NamesSortInTileOrder) {
  EXPECT_EQ(tile_name("SITE", GRID, 1, 0), "SITE_R01C00");
  const TileGrid wide = TileGrid::over(0, 0, 12, 150, 1, 1);
  EXPECT_EQ(tile_name("SITE", wide, 3, 7), "SITE_R03C007");
  EXPECT_EQ(folder_name(wide, 11, 149), "R11C149");
  std::vector<std::string> names;
  for (int r = 0; r < wide.rows; ++r) {
    for (int c = 0; c < wide.cols; ++c) names.push_back(tile_name("SITE", wide, r, c));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_LT(std::string("SITE_ALL"), names.front());
  // The chooser lists fewer than 200 files: the tiles and the overview.
  EXPECT_FALSE(tiles_need_folders(198));
  EXPECT_TRUE(tiles_need_folders(199));
}

// The overview keeps every line while they fit, then leaves out the smallest, then every
// other level; simplification keeps the ends and closed lines closed.
TEST(Overview, ThinsUntilTheLinesFit) {
  OverviewTally t(100, 5);
  for (int k = 0; k < 1000; ++k) t.add(k < 900 ? 3 : 500, 100 + 5 * (k % 8), 50);
  OverviewChoice c = t.choose(2000, 10000);
  EXPECT_EQ(c.min_size, 0);
  EXPECT_EQ(c.level_step, 1);
  c = t.choose(150, 10000);
  EXPECT_GT(c.min_size, 3);
  EXPECT_LE(c.min_size, 500);
  EXPECT_EQ(c.level_step, 1);
  EXPECT_TRUE(t.keeps(c, 500, 105));
  EXPECT_FALSE(t.keeps(c, 3, 105));
  c = t.choose(30, 10000);
  EXPECT_GT(c.level_step, 1);
  int kept = 0;
  for (int k = 0; k < 1000; ++k) kept += t.keeps(c, k < 900 ? 3 : 500, 100 + 5 * (k % 8));
  EXPECT_LE(kept, 30);
  EXPECT_GT(kept, 0);

  const std::vector<DatasetPoint> wiggle{{0, 0}, {0.001f, 1}, {0, 2}, {1, 3}, {0, 4}};
  const std::vector<DatasetPoint> s = simplify_line(wiggle, 0.01, 1);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].lon, 0);
  EXPECT_EQ(s[1].lon, 2);
  EXPECT_EQ(s[3].lon, 4);
  const std::vector<DatasetPoint> ring{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  const std::vector<DatasetPoint> r = simplify_line(ring, 5, 1);
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r.front().lat, r.back().lat);
  EXPECT_EQ(r.front().lon, r.back().lon);
}

}  // namespace
