// Tiled sets end to end: import as tiles, and every batch program reading the folder as
// the one dataset it stands for.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_core.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/tiled_set.h"
#include "tests/interchange/interchange_fixture.h"
#include "tests/support/dataset_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::vector<VectorField> ELEV{{"id", OFTInteger}, {"elev", OFTReal}};

// Hills and hollows over a slope, 4 km square: closed loops, lines running off the edges.
double terrain(double e, double n) {
  const double x = (e - 500000) / 4000, y = (n - 5000000) / 4000;
  return 300 + 40 * x + 25 * y + 30 * std::sin(7.1 * x + 1) * std::cos(5.3 * y) +
         12 * std::sin(17 * x * y + 2);
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The report's CSV rows without the segment numbers (a set numbers them through its
// tiles) and the source features (a set does not keep them), sorted.
std::vector<std::string> findings_of(const std::string& csv) {
  std::vector<std::string> rows;
  std::vector<std::string> header;
  for (const std::string& line : lines_of(csv)) {
    std::vector<std::string> cells{""};
    for (const char c : line) {
      if (c == ',') {
        cells.emplace_back();
      } else {
        cells.back() += c;
      }
    }
    if (header.empty()) header = cells;
    std::string row;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const std::string& name = k < header.size() ? header[k] : "";
      if (name == "segment_a" || name == "segment_b" || name == "source_fid") continue;
      row += cells[k] + ",";
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Every cell of band 1.
std::vector<float> raster_values(const std::string& path, int& width, int& height) {
  GDALAllRegister();
  GDALDataset* ds = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER);
  EXPECT_TRUE(ds) << path;
  if (!ds) return {};
  width = ds->GetRasterXSize();
  height = ds->GetRasterYSize();
  std::vector<float> v(static_cast<std::size_t>(width) * height);
  EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, width, height, v.data(), width, height,
                                           GDT_Float32, 0, 0, nullptr),
            CE_None);
  GDALClose(ds);
  return v;
}

class TiledSet : public ::testing::Test {
 protected:
  void SetUp() override { dir = fixture_folder("tiled-set"); }
  std::string file(const std::string& name) const { return dir + "/" + name; }

  // Contours of the terrain every 10 m.
  void contour_source() {
    write_dem(file("dem.tif"), "EPSG:32632", 80, 80, {500000, 50, 0, 5004000, 0, -50}, terrain);
    const RunResult r = run_command({"gdal_contour", "-q", "-a", "elev", "-i", "10",
                                     file("dem.tif"), file("contours.gpkg")});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // The grid of the whole area: lines through the middle of the cells.
  std::vector<std::string> grid_args(const std::string& base, const std::string& out) const {
    return {ISOCHECK_GRIDDER_BINARY, base, out, "45.1795", "9.0005", "0.0004", "0.0006", "90",
            "90", "0.3"};
  }

  std::string dir;
};

// A set small enough for one dataset gives that dataset's grid node for node and its
// findings, though the tiles cut many of its lines.
TEST_F(TiledSet, SmallSetGivesTheGridAndFindingsOfOneDataset) {
  contour_source();
  RunResult r = run_import({"-q", file("contours.gpkg"), file("ONE")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_import({"--tile-size", "900", file("contours.gpkg"), file("SITE")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("SITE/: a tiled set of "), std::string::npos) << r.out;

  const TiledSetIndex index = read_tiled_set(file("SITE/SITE.tiles.json"));
  EXPECT_GE(index.tiles.size(), 16u);
  std::size_t joins = 0;
  for (const TileEntry& t : index.tiles) joins += t.continues.size() / 3;
  EXPECT_GT(joins, 20u) << "the tiles cut few lines: the test shows little";

  for (const char* base : {"ONE", "SITE"}) {
    r = run_command(grid_args(file(base), file(std::string("grid_") + base)));
    ASSERT_EQ(r.status, 0) << base << r.err;
  }
  EXPECT_EQ(read_bytes(file("grid_SITE.asc")), read_bytes(file("grid_ONE.asc")));
  int w = 0, h = 0;
  const std::vector<float> one = raster_values(file("grid_ONE.tif"), w, h);
  EXPECT_GT(std::count_if(one.begin(), one.end(), [](float v) { return v != -9999; }), 5000);
  EXPECT_EQ(raster_values(file("grid_SITE.tif"), w, h), one);

  for (const char* base : {"ONE", "SITE/"}) {
    r = run_command({ISOCHECK_REPORT, "-q", "--exit-zero", "--overshoots", "--csv",
                     file(std::string("report_") + (base[0] == 'O' ? "ONE" : "SITE") + ".csv"),
                     file(base)});
    ASSERT_EQ(r.status, 0) << base << r.err;
  }
  const std::vector<std::string> found = findings_of(file("report_ONE.csv"));
  EXPECT_GT(found.size(), 10u);
  EXPECT_EQ(findings_of(file("report_SITE.csv")), found);
}

// A line cut by tile edges is no open end, and goes out whole again: the source's
// vertices, as floats.
TEST_F(TiledSet, CutLinesAreNoOpenEndsAndExportWhole) {
  // A ring of 60 vertices and an open arc, both crossing many tiles, in degrees.
  std::string ring = "LINESTRING (", arc = "LINESTRING (";
  std::vector<std::pair<double, double>> ring_xy, arc_xy;
  for (int k = 0; k <= 60; ++k) {
    const double a = k % 60 * M_PI / 30;
    ring_xy.push_back({10.05 + 0.03 * std::cos(a), 45.05 + 0.02 * std::sin(a)});
  }
  for (int k = 0; k <= 40; ++k) {
    const double a = k * M_PI / 50;
    arc_xy.push_back({10.05 + 0.04 * std::cos(a), 45.05 + 0.03 * std::sin(a)});
  }
  auto wkt = [](const std::vector<std::pair<double, double>>& xy) {
    std::string s = "LINESTRING (";
    char v[64];
    for (std::size_t i = 0; i < xy.size(); ++i) {
      std::snprintf(v, sizeof v, "%s%.10f %.10f", i ? "," : "", xy[i].first, xy[i].second);
      s += v;
    }
    return s + ")";
  };
  // Corner points pull the set's box away from the lines, so no end lies on its edge.
  write_vector(file("lines.geojson"), "GeoJSON", "EPSG:4326", ELEV,
               {{wkt(ring_xy), {"1", "10"}},
                {wkt(arc_xy), {"2", "20"}},
                {"LINESTRING (9.9 44.9,9.9001 44.9)", {"3", "30"}},
                {"LINESTRING (10.2 45.2,10.2001 45.2)", {"4", "30"}}});
  RunResult r = run_import({"-q", "--tile-size", "1500", file("lines.geojson"), file("LINES")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TiledSetIndex index = read_tiled_set(file("LINES/LINES.tiles.json"));
  std::size_t pieces = 0;
  for (const TileEntry& t : index.tiles) pieces += static_cast<std::size_t>(t.segments);
  EXPECT_GT(pieces, 10u);

  // The ends the report finds are the uncut lines' (none at a cut), whatever the join
  // tolerance: as the lines imported as one dataset give them.
  r = run_import({"-q", file("lines.geojson"), file("ONE")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* join : {"1", "0"}) {
    for (const char* base : {"ONE", "LINES"}) {
      r = run_command({ISOCHECK_REPORT, "-q", "--exit-zero", "--join-tol", join, "--csv",
                       file(std::string(base) + ".csv"), file(base)});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(findings_of(file("LINES.csv")), findings_of(file("ONE.csv"))) << join;
    for (const std::string& row : findings_of(file("LINES.csv")))
      EXPECT_NE(row.rfind("open_end,", 0), 0u) << row;
  }

  r = run_export({file("LINES"), file("back.gpkg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": 4 lines of "), std::string::npos) << r.out;
  GDALAllRegister();
  GDALDataset* ds = GDALDataset::Open(file("back.gpkg").c_str(), GDAL_OF_VECTOR);
  ASSERT_TRUE(ds);
  OGRLayer* layer = ds->GetLayer(0);
  std::map<std::int64_t, std::vector<std::pair<double, double>>> back;
  for (OGRFeatureUniquePtr f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
    const OGRLineString* l = f->GetGeometryRef()->toLineString();
    auto& v = back[f->GetFieldAsInteger64("z")];
    for (int i = 0; i < l->getNumPoints(); ++i) v.push_back({l->getX(i), l->getY(i)});
  }
  GDALClose(ds);
  for (const auto& [z, xy] : {std::pair{10, ring_xy}, std::pair{20, arc_xy}}) {
    ASSERT_EQ(back[z].size(), xy.size()) << z;
    for (std::size_t i = 0; i < xy.size(); ++i) {
      EXPECT_EQ(back[z][i].first, static_cast<float>(xy[i].first)) << z << " " << i;
      EXPECT_EQ(back[z][i].second, static_cast<float>(xy[i].second)) << z << " " << i;
    }
  }
}

// Tiles named in the chooser's order, within its 200-file limit a folder, beside the
// index, its GIS layer and the overview; a set of more tiles in sub-folders, read whole.
TEST_F(TiledSet, NamesFoldersIndexAndOverview) {
  // A 16 x 16 grid of short lines, one in each tile of 1 km.
  std::vector<VectorFeature> grid;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      char w[128];
      const double x = 500200 + 1000 * c, y = 5000200 + 1000 * r;
      std::snprintf(w, sizeof w, "LINESTRING (%.1f %.1f,%.1f %.1f)", x, y, x + 500, y + 400);
      grid.push_back({w, {std::to_string(r * 16 + c), std::to_string(100 + 10 * (r % 3))}});
    }
  }
  write_vector(file("grid.gpkg"), "GPKG", "EPSG:32632", ELEV, grid);
  RunResult r = run_import({"-q", "--tile-size", "1000", file("grid.gpkg"), file("BIG")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TiledSetIndex index = read_tiled_set(file("BIG/BIG.tiles.json"));
  ASSERT_GT(index.tiles.size(), 199u);
  std::vector<std::string> names;
  for (const TileEntry& t : index.tiles) names.push_back(t.name);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.front(), "BIG_R00C00");
  const std::vector<std::string> top = folder_names(file("BIG"));
  const std::vector<std::string> want_top = {
      "BIG.tiles.gpkg", "BIG.tiles.json", "BIG_ALL.atr", "BIG_ALL.bin", "BIG_ALL.hdr",
      "BIG_ALL.json",   "R00C00",         index.tiles[199].path.substr(0, 6)};
  EXPECT_EQ(top, want_top);
  std::size_t in_first = 0;
  for (const std::string& n : folder_names(file("BIG/R00C00"))) in_first += n.ends_with(".atr");
  EXPECT_EQ(in_first, 199u);
  EXPECT_EQ(index.tiles[199].path, index.tiles[199].path.substr(0, 6) + "/" +
                                       index.tiles[199].name);

  // The GIS index: one polygon per tile with its name and counts.
  GDALAllRegister();
  GDALDataset* ds = GDALDataset::Open(file("BIG/BIG.tiles.gpkg").c_str(), GDAL_OF_VECTOR);
  ASSERT_TRUE(ds);
  OGRLayer* layer = ds->GetLayer(0);
  EXPECT_EQ(layer->GetFeatureCount(), static_cast<GIntBig>(index.tiles.size()));
  OGRFeatureUniquePtr f(layer->GetNextFeature());
  ASSERT_TRUE(f);
  EXPECT_STREQ(f->GetFieldAsString("name"), "BIG_R00C00");
  EXPECT_EQ(f->GetFieldAsInteger64("segments"), index.tiles[0].segments);
  EXPECT_EQ(wkbFlatten(f->GetGeometryRef()->getGeometryType()), wkbPolygon);
  GDALClose(ds);

  // Every line once: in the overview and in the export of the whole set.
  r = run_export({"-q", file("BIG"), file("all.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(file("all.csv")).size(), 257u);
  r = run_export({"-q", file("BIG/BIG_ALL"), file("overview.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(file("overview.csv")).size(), 257u);

  // An existing set is kept unless --overwrite, then replaced whole.
  r = run_import({"-q", "--tiles", file("grid.gpkg"), file("BIG")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "isocheck-import: '" + file("BIG") +
                       "' already exists: give --overwrite to replace it\n");
  r = run_import({"-q", "--overwrite", "--tile-size", "4000", file("grid.gpkg"), file("BIG")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_tiled_set(file("BIG/BIG.tiles.json")).tiles.size(), 16u);
  EXPECT_FALSE(fs::exists(file("BIG/R00C00")));
  for (const std::string& n : folder_names(dir)) EXPECT_NE(n[0], '.') << n;
}

// Lines beyond one dataset's limits go into a tiled set by themselves.
TEST_F(TiledSet, TooManyLinesBecomeASet) {
  std::vector<VectorFeature> many;
  for (int k = 0; k < 33000; ++k) {
    char w[96];
    const double x = 10 + (k % 200) * 0.001, y = 45 + (k / 200) * 0.001;
    std::snprintf(w, sizeof w, "LINESTRING (%.4f %.4f,%.4f %.4f)", x, y, x + 0.0005, y + 0.0004);
    many.push_back({w, {std::to_string(k), std::to_string(k % 7 * 5)}});
  }
  write_vector(file("many.gpkg"), "GPKG", "EPSG:4326", ELEV, many);
  const RunResult r = run_import({file("many.gpkg"), file("MANY")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("The lines make more than a dataset holds: writing the tiled set " +
                            file("MANY") + "/.\n",
                        0),
            0u)
      << r.out;
  std::int64_t segments = 0;
  for (const TileEntry& t : read_tiled_set(file("MANY/MANY.tiles.json")).tiles) {
    EXPECT_LE(t.segments, 32767 / 2) << t.name;
    segments += t.segments;
  }
  EXPECT_EQ(segments, 33000);
  EXPECT_FALSE(fs::exists(file("MANY.atr")));
}

// Bands of rows gridded apart, with a halo, make the whole grid once merged; a band left
// out or one of another grid is refused. The report's bands make its whole CSV.
TEST_F(TiledSet, RowBandsMergeIntoTheWholeGrid) {
  contour_source();
  RunResult r = run_import({"-q", "--tile-size", "900", file("contours.gpkg"), file("SITE")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_command(grid_args(file("SITE"), file("whole")));
  ASSERT_EQ(r.status, 0) << r.err;
  struct Band {
    std::string rows, name;
  };
  for (const Band& b : {Band{"0:40", "b0"}, Band{"35:70", "b1"}, Band{"70:90", "b2"}}) {
    std::vector<std::string> args = grid_args(file("SITE"), file(b.name));
    args.insert(args.begin() + 1, {"--rows", b.rows});
    r = run_command(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  r = run_command({ISOCHECK_MERGE, "grid", file("merged.tif"), file("b2.tif"), file("b0.tif"),
                   file("b1.tif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file("merged.tif") + ": 90 x 90 cells from 3 bands, 0 overviews.\n");
  int w = 0, h = 0;
  EXPECT_EQ(raster_values(file("merged.tif"), w, h), raster_values(file("whole.tif"), w, h));
  EXPECT_EQ(h, 90);

  // Refusals: a gap, a halo that disagrees (levels scaled), an existing output.
  {
    ASSERT_EQ(run_import({"-q", "--z-scale", "10", file("contours.gpkg"), file("TEN")}).status, 0);
    std::vector<std::string> args = grid_args(file("TEN"), file("other"));
    args.insert(args.begin() + 1, {"--rows", "30:60"});
    ASSERT_EQ(run_command(args).status, 0);
  }
  const struct {
    std::vector<std::string> bands;
    std::string message;
  } refused[] = {
      {{"b0.tif", "b2.tif"}, "rows 40 to 69 are in no band"},
      {{"b0.tif", "other.tif", "b1.tif", "b2.tif"}, "bands '" + file("b0.tif") + "' and '" +
                                             file("other.tif") + "' differ at row 30, column "},
      {{"b0.tif", "b1.tif", "whole.tif"}, "band '" + file("b0.tif") + "' lies wholly inside"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args{ISOCHECK_MERGE, "grid", file("bad.tif")};
    for (const std::string& b : c.bands) args.push_back(file(b));
    r = run_command(args);
    EXPECT_EQ(r.status, 1) << c.message << r.out;
    EXPECT_EQ(r.err.rfind("isocheck-merge: " + c.message, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(file("bad.tif")));
  }
  r = run_command({ISOCHECK_MERGE, "grid", file("merged.tif"), file("whole.tif")});
  EXPECT_EQ(r.status, 1);

  // The report: three bands of the view's 480 rows.
  r = run_command({ISOCHECK_REPORT, "-q", "--exit-zero", "--overshoots", "--csv",
                   file("whole.csv"), file("SITE")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> band_csv;
  for (const char* rows : {"0:100", "100:300", "300:480"}) {
    band_csv.push_back(file(std::string("r") + rows + ".csv"));
    r = run_command({ISOCHECK_REPORT, "-q", "--exit-zero", "--overshoots", "--rows", rows,
                     "--csv", band_csv.back(), file("SITE")});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::vector<std::string> args{ISOCHECK_MERGE, "csv", file("merged.csv")};
  args.insert(args.end(), band_csv.begin(), band_csv.end());
  args.push_back(band_csv[1]);  // a band given twice: its findings are kept once
  r = run_command(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> whole = lines_of(file("whole.csv")), merged = lines_of(file("merged.csv"));
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(merged.front(), whole.front());
  std::sort(whole.begin(), whole.end());
  std::sort(merged.begin(), merged.end());
  EXPECT_GT(whole.size(), 10u);
  EXPECT_EQ(merged, whole);
}

}  // namespace
