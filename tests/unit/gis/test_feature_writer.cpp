/*
 * Small layers are written with gis::FeatureWriter and opened again with GDAL, to check that
 * geometry, fields, order, extents and the spatial index arrive as given. A writer is built from a
 * path and a layout, takes features through add, or through next_points followed by add_filled,
 * and puts the file in place on commit. Without commit, or when the constructor refuses, the
 * folder must stay as it was. write_lines makes the two-line file that several tests share.
 * Writers live in an inner block or in write_lines, so they are gone before the result is
 * examined.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gis/feature_writer.h"
#include "gis/gis_error.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A directory iterator gives names in no set order, so they are sorted to allow comparison with a
// fixed list. Names that start with a dot are included, so leftover working files show up too.
std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Closes the dataset at the end of the scope, including when an ASSERT returns early. Declare it
// after the TempDir and before any feature read from it: destruction runs in reverse, so features
// go first, then the dataset, then the folder. Do not copy it, as both copies would close the same
// dataset.
struct Opened {
  GDALDataset* ds = nullptr;
  ~Opened() {
    if (ds) GDALClose(ds);
  }
};

// The tests read features one after another and expect them in the order they were added, which is
// why keep_order is set. FlatGeobuf, for one, may otherwise reorder features for its spatial
// index.
const gis::FeatureLayout LINES{.fields = {{"segment", gis::FieldType::integer},
                                          {"z", gis::FieldType::integer},
                                          {"name", gis::FieldType::text}},
                               .keep_order = true};

void write_lines(const std::string& output, gis::FeatureLayout layout = LINES) {
  gis::FeatureWriter w(output, layout);
  // The coordinates are multiples of 1/8, which a double holds exactly, so they can be compared
  // for equality after the round trip. Longitudes and latitudes lie far apart, so swapped axes
  // would show.
  const std::vector<gis::XY> a{{10.5, 45.25}, {10.75, 45.5}, {11.0, 45.125}};
  const std::vector<gis::XY> b{{-3.0, 50.0}, {-2.5, 50.5}};
  w.add(a, std::vector<gis::FieldValue>{std::int64_t{1}, std::int64_t{120}, std::string("a")});
  w.add(b, std::vector<gis::FieldValue>{std::int64_t{2}, std::int64_t{-40}, std::string("b")});
  EXPECT_EQ(w.written(), 2);
  w.commit();
}

TEST(FeatureWriter, LinesInEveryFormatReadBackInOrder) {
  const struct {
    const char* file;
    const char* driver;
    bool has_srs;
  } cases[] = {{"out.gpkg", "GPKG", true},      {"out.geojson", "GeoJSON", true},
               {"out.json", "GeoJSON", true},   {"out.shp", "ESRI Shapefile", true},
               {"out.fgb", "FlatGeobuf", true}, {"out.csv", "CSV", false},
               {"OUT.GPKG", "GPKG", true}};
  // The layout names no format, so the driver follows from the extension, in capitals too, as
  // OUT.GPKG shows.
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file(c.file);
    write_lines(path);
    Opened in{GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR)};
    ASSERT_TRUE(in.ds) << c.file;
    EXPECT_STREQ(in.ds->GetDriver()->GetDescription(), c.driver);
    OGRLayer* layer = in.ds->GetLayer(0);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetFeatureCount(), 2) << c.file;
    if (c.has_srs) {
      ASSERT_TRUE(layer->GetSpatialRef()) << c.file;
      // A null key asks for the code of the reference system as a whole, not of a part such as its
      // datum.
      EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "4326") << c.file;
    }
    std::unique_ptr<OGRFeature> f(layer->GetNextFeature());
    ASSERT_TRUE(f) << c.file;
    EXPECT_EQ(f->GetFieldAsInteger64("segment"), 1);
    EXPECT_EQ(f->GetFieldAsInteger64("z"), 120);
    EXPECT_STREQ(f->GetFieldAsString("name"), "a");
    const OGRLineString* line = f->GetGeometryRef()->toLineString();
    ASSERT_EQ(line->getNumPoints(), 3);
    EXPECT_EQ(line->getX(1), 10.75) << c.file;  // x is the longitude in every format
    EXPECT_EQ(line->getY(1), 45.5);
    f.reset(layer->GetNextFeature());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetFieldAsInteger64("z"), -40);
    EXPECT_EQ(f->GetGeometryRef()->toLineString()->getX(0), -3.0);
    // Nothing but the output itself (and a shapefile's side files) in the folder.
    for (const std::string& n : folder_names(dir.path())) EXPECT_NE(n[0], '.') << n;
  }
}

TEST(FeatureWriter, PointsWithRealFieldsInGeoPackage) {
  TempDir dir;
  const std::string path = dir.file("findings.gpkg");
  {
    gis::FeatureWriter w(path, {.layer = "findings",
                                .geometry = gis::GeometryKind::point,
                                .fields = {{"size", gis::FieldType::real}}});
    // A point feature goes through the same add as a line, as a list of one coordinate pair.
    w.add(std::vector<gis::XY>{{7.25, 46.5}}, std::vector<gis::FieldValue>{2.75});
    w.commit();
  }
  Opened in{GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR)};
  ASSERT_TRUE(in.ds);
  OGRLayer* layer = in.ds->GetLayerByName("findings");
  ASSERT_TRUE(layer);
  // wkbFlatten drops the Z and M variants, so just the basic type is compared.
  EXPECT_EQ(wkbFlatten(layer->GetGeomType()), wkbPoint);
  std::unique_ptr<OGRFeature> f(layer->GetNextFeature());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetFieldAsDouble("size"), 2.75);
  EXPECT_EQ(f->GetGeometryRef()->toPoint()->getX(), 7.25);
  EXPECT_EQ(f->GetGeometryRef()->toPoint()->getY(), 46.5);
}

TEST(FeatureWriter, NothingLeftBehindWithoutCommit) {
  TempDir dir;
  {
    gis::FeatureWriter w(dir.file("out.gpkg"), LINES);
    w.add(std::vector<gis::XY>{{1, 2}, {3, 4}}, std::vector<gis::FieldValue>{std::int64_t{1}});
  }
  // The writer's destructor has run at the brace above, so this sees what it leaves behind after a
  // feature was added but not committed.
  EXPECT_TRUE(folder_names(dir.path()).empty());
}

TEST(FeatureWriter, RefusalsLeaveTheFolderAsItWas) {
  TempDir dir;
  dir.write("old.gpkg", "keep me");
  const struct {
    std::string file, format;
    const char* message;
  } cases[] = {
      {"old.gpkg", "", "already exists (give --overwrite to replace it)"},
      {"out.xyz123", "", "cannot tell the format of"},
      {"out", "", "cannot tell the format of"},
      {"out.gpkg", "NoSuchDriver", "GDAL has no driver 'NoSuchDriver' to write vectors"},
      {"out.gpkg", "GTiff", "GDAL has no driver 'GTiff' to write vectors"},
  };
  // "out" has no extension and .xyz123 belongs to no format. GTiff is a real GDAL driver, but for
  // rasters, so it is refused with the same message as an unknown name.
  for (const auto& c : cases) {
    gis::FeatureLayout layout = LINES;
    layout.format = c.format;
    try {
      // The constructor itself has to throw, before a feature is added. An exception of another
      // type is not caught here and fails the test.
      gis::FeatureWriter w(dir.file(c.file), layout);
      ADD_FAILURE() << c.file << " was accepted";
    } catch (const gis::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // The destructor does not run for an object whose constructor threw, so the constructor has to
    // leave no working file by other means.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"old.gpkg"});
  }
  // With overwrite the old file is replaced.
  gis::FeatureLayout layout = LINES;
  layout.overwrite = true;
  write_lines(dir.file("old.gpkg"), layout);
  Opened in{GDALDataset::Open(dir.file("old.gpkg").c_str(), GDAL_OF_VECTOR)};
  ASSERT_TRUE(in.ds);
  // The old content, "keep me", is no database, so two readable features mean the file was
  // replaced, not appended to.
  EXPECT_EQ(in.ds->GetLayer(0)->GetFeatureCount(), 2);
}

// Points filled in place (next_points, then add_filled) are written as add writes them,
// for a line layout (the feature's own points) and for any other (a buffer of the writer).
TEST(FeatureWriter, PointsFilledInPlaceAreWrittenAsGiven) {
  const struct {
    const char* file;
    gis::GeometryKind geometry;
  } cases[] = {{"lines.gpkg", gis::GeometryKind::line},
               {"lines.geojson", gis::GeometryKind::line},
               {"lines.fgb", gis::GeometryKind::line},
               {"mixed.gpkg", gis::GeometryKind::lines_and_points},
               {"shape.gpkg", gis::GeometryKind::polygon}};
  const std::vector<std::vector<gis::XY>> lines{
      {{10.5, 45.25}, {10.75, 45.5}, {11.0, 45.125}, {11.25, 45.0}},
      {{-3.0, 50.0}, {-2.5, 50.5}, {-2.0, 50.0}}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file(c.file);
    {
      gis::FeatureLayout layout = LINES;
      layout.geometry = c.geometry;
      gis::FeatureWriter w(path, layout);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // A longer line first, so that the second fills room already used.
        const std::span<gis::XY> room = w.next_points(lines[i].size());
        // The room has exactly the size asked for. The second line asks for 3 points after a first
        // of 4 and must not see the fourth.
        ASSERT_EQ(room.size(), lines[i].size());
        std::copy(lines[i].begin(), lines[i].end(), room.begin());
        // add_filled receives just the field values; the points are those written into the room.
        // The order for each feature is therefore next_points, fill, add_filled.
        w.add_filled(std::vector<gis::FieldValue>{std::int64_t(i + 1), std::int64_t{7},
                                                  std::string("x")});
      }
      EXPECT_EQ(w.written(), 2);
      w.commit();
    }
    Opened in{GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR)};
    ASSERT_TRUE(in.ds) << c.file;
    OGRLayer* layer = in.ds->GetLayer(0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::unique_ptr<OGRFeature> f(layer->GetNextFeature());
      ASSERT_TRUE(f) << c.file;
      EXPECT_EQ(f->GetFieldAsInteger64("segment"), static_cast<std::int64_t>(i + 1)) << c.file;
      const OGRGeometry* g = f->GetGeometryRef();
      ASSERT_TRUE(g) << c.file;
      // A ring and a line string share the base OGRSimpleCurve, so one set of checks serves both.
      const OGRSimpleCurve* curve = c.geometry == gis::GeometryKind::polygon
                                        ? g->toPolygon()->getExteriorRing()
                                        : static_cast<const OGRSimpleCurve*>(g->toLineString());
      // A polygon's ring is closed by the writer: one point more.
      ASSERT_EQ(curve->getNumPoints(),
                static_cast<int>(lines[i].size()) + (c.geometry == gis::GeometryKind::polygon))
          << c.file;
      // The loop covers the points given, so a ring's closing point is counted above but not
      // compared: 4 points make a ring of 5.
      for (std::size_t k = 0; k < lines[i].size(); ++k) {
        EXPECT_EQ(curve->getX(static_cast<int>(k)), lines[i][k].x) << c.file << " " << i << k;
        EXPECT_EQ(curve->getY(static_cast<int>(k)), lines[i][k].y) << c.file << " " << i << k;
      }
    }
  }
}

// The one integer an SQL statement on the dataset returns.
std::int64_t sql_integer(GDALDataset* ds, const std::string& sql) {
  OGRLayer* result = ds->ExecuteSQL(sql.c_str(), nullptr, nullptr);
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded here
  // and the null result is handled on the next line.
  EXPECT_TRUE(result) << sql;
  if (!result) return -1;
  std::unique_ptr<OGRFeature> f(result->GetNextFeature());
  // -1 also stands for a result without rows; no caller expects that value, so it always fails the
  // comparison.
  const std::int64_t value = f ? f->GetFieldAsInteger64(0) : -1;
  // The feature depends on the result layer's definition, so it is freed before the result set is
  // released.
  f.reset();
  ds->ReleaseResultSet(result);
  return value;
}

// A GeoPackage's spatial index holds every line, by its extent, as the file is written,
// with the triggers that keep it up to date when the layer is edited afterwards.
TEST(FeatureWriter, AGeoPackageIsIndexedAsItIsWritten) {
  TempDir dir;
  const std::string path = dir.file("lines.gpkg");
  write_lines(path);
  // Update access is needed because a feature is deleted further down.
  Opened in{GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE)};
  ASSERT_TRUE(in.ds);
  // The index table is named after the layer and its geometry column; the layout names no layer,
  // and lines.gpkg gives "lines".
  EXPECT_EQ(sql_integer(in.ds, "SELECT COUNT(*) FROM rtree_lines_geom"), 2);
  // Extents rounded outwards to the index's single precision.
  EXPECT_EQ(sql_integer(in.ds, "SELECT id FROM rtree_lines_geom WHERE minx <= 10.5 AND "
                               "maxx >= 11.0 AND miny <= 45.125 AND maxy >= 45.5"),
            1);
  // maxx < 0 bounds the extent from the other side: one merged with the first line's would reach
  // 11 and not match.
  EXPECT_EQ(sql_integer(in.ds, "SELECT id FROM rtree_lines_geom WHERE minx <= -3.0 AND "
                               "maxx >= -2.5 AND maxx < 0 AND miny <= 50.0 AND maxy >= 50.5"),
            2);
  EXPECT_EQ(sql_integer(in.ds, "SELECT COUNT(*) FROM gpkg_extensions WHERE table_name = "
                               "'lines' AND extension_name = 'gpkg_rtree_index'"),
            1);
  EXPECT_EQ(sql_integer(in.ds, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                               "AND name LIKE 'rtree_lines_geom_%'"),
            6);
  // An edit after the export reaches the index.
  EXPECT_EQ(in.ds->GetLayer(0)->DeleteFeature(1), OGRERR_NONE);
  // The feature was deleted through the layer and not from the index table, so the fall from 2 to
  // 1 shows that the index followed.
  EXPECT_EQ(sql_integer(in.ds, "SELECT COUNT(*) FROM rtree_lines_geom"), 1);
}

// Each GeoPackage geometry's header holds that line's own extent, and the layer's extent
// is all of theirs: lines filled in place one after another, a later one inside an
// earlier one's extent, and one given whole.
TEST(FeatureWriter, EveryGeoPackageLineCarriesItsOwnExtent) {
  TempDir dir;
  const std::string path = dir.file("lines.gpkg");
  // The second line lies inside the first one's extent. If the writer did not start afresh for
  // each line, its header would hold -2, 10, 0, 5 in place of 1, 2, 1.5, 2.25.
  const std::vector<std::vector<gis::XY>> lines{{{0.0, 0.0}, {10.0, 5.0}, {-2.0, 3.0}},
                                                {{1.0, 1.5}, {2.0, 2.25}},
                                                {{-50.0, -40.0}, {-49.0, -41.0}, {-48.0, -39.0}}};
  const std::array<std::array<double, 4>, 3> extents{{{-2.0, 10.0, 0.0, 5.0},  // x, x, y, y
                                                      {1.0, 2.0, 1.5, 2.25},
                                                      {-50.0, -48.0, -41.0, -39.0}}};
  {
    gis::FeatureWriter w(path, LINES);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::vector<gis::FieldValue> fields{std::int64_t(i + 1), std::int64_t{5},
                                                std::string("l")};
      // The last line goes through add after two filled in place, so both ways are mixed in one
      // file and must not disturb each other's extents.
      if (i == 2) {
        w.add(lines[i], fields);
        continue;
      }
      const std::span<gis::XY> room = w.next_points(lines[i].size());
      std::copy(lines[i].begin(), lines[i].end(), room.begin());
      w.add_filled(fields);
    }
    w.commit();
  }
  Opened in{GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR)};
  ASSERT_TRUE(in.ds);
  // The first 40 bytes are 8 of fixed header and four doubles of 8 bytes. hex() turns them into 80
  // digits of text, which a string field can carry without loss.
  OGRLayer* headers =
      in.ds->ExecuteSQL("SELECT hex(substr(geom, 1, 40)) FROM lines ORDER BY fid", nullptr, nullptr);
  ASSERT_TRUE(headers);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::unique_ptr<OGRFeature> f(headers->GetNextFeature());
    ASSERT_TRUE(f) << i;
    const std::string hex = f->GetFieldAsString(0);
    ASSERT_EQ(hex.size(), 80u) << i;
    std::array<unsigned char, 40> bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      // Two digits make one byte: "47" gives 71, the letter G.
      bytes[k] = static_cast<unsigned char>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
    }
    // 'GP', version 0, flags: little-endian, an x/y envelope; then the SRS id.
    EXPECT_EQ(bytes[0], 'G');
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bytes[3], 0x03) << i;
    for (int k = 0; k < 4; ++k) {
      double v = 0;
      // The bounds start at bytes 8, 16, 24 and 32. memcpy avoids reading a double through a byte
      // pointer, and takes the bytes as they stand, so the test relies on a little-endian machine.
      std::memcpy(&v, bytes.data() + 8 + 8 * k, sizeof v);
      EXPECT_EQ(v, extents[i][static_cast<std::size_t>(k)]) << "line " << i << " bound " << k;
    }
  }
  in.ds->ReleaseResultSet(headers);
  OGREnvelope all;
  // FALSE tells the driver not to scan all features for the answer, so the extent has to be
  // available cheaply. The values come from the first line (10 and 5) and the third (-50 and -41).
  ASSERT_EQ(in.ds->GetLayer(0)->GetExtent(&all, FALSE), OGRERR_NONE);
  EXPECT_EQ(all.MinX, -50.0);
  EXPECT_EQ(all.MaxX, 10.0);
  EXPECT_EQ(all.MinY, -41.0);
  EXPECT_EQ(all.MaxY, 5.0);
}

// The read-back of a written file: what the driver finds in it, -1 for a file that is
// cut short, grown, damaged or of another format.
TEST(FeatureWriter, ReadBackCountsWhatTheFileHolds) {
  TempDir dir;
  write_lines(dir.file("lines.gpkg"));
  write_lines(dir.file("lines.geojson"));
  const std::string gpkg = file_contents(dir.file("lines.gpkg"));
  const std::string json = file_contents(dir.file("lines.geojson"));
  // Some cases below cut 4096 bytes off the end. With a smaller file that unsigned subtraction
  // would wrap round and substr would return the whole content, so the test stops here.
  ASSERT_GT(gpkg.size(), 4096u);
  const struct {
    const char* name;
    std::string bytes;
    const char* driver;
    const char* layer;
    std::int64_t count;
  } cases[] = {
      {"whole.gpkg", gpkg, "GPKG", "lines", 2},
      {"another-name.gpkg", gpkg, "GPKG", "other", 2},  // its only layer
      {"last-page-cut.gpkg", gpkg.substr(0, gpkg.size() - 4096), "GPKG", "lines", -1},
      {"one-byte-cut.gpkg", gpkg.substr(0, gpkg.size() - 1), "GPKG", "lines", -1},
      {"grown.gpkg", gpkg + std::string(4096, '\0'), "GPKG", "lines", -1},
      {"first-page-only.gpkg", gpkg.substr(0, 4096), "GPKG", "lines", -1},
      {"not-sqlite.gpkg", json, "GPKG", "lines", -1},
      {"empty.gpkg", "", "GPKG", "lines", -1},
      {"whole.geojson", json, "GeoJSON", "lines", 2},
      {"cut.geojson", json.substr(0, json.size() / 2), "GeoJSON", "lines", -1},
  };
  for (const auto& c : cases) {
    dir.write(c.name, c.bytes);
    // The driver is given by name, so JSON text stored under a .gpkg name is tried as a GeoPackage
    // and gives -1.
    EXPECT_EQ(gis::count_features_in(dir.file(c.name), c.driver, c.layer), c.count) << c.name;
  }
}

TEST(FeatureWriter, FormatByNameOrExtension) {
  // None of these files exists; the answer comes from the name and the format argument.
  EXPECT_EQ(gis::vector_format_for("a.fgb", ""), "FlatGeobuf");
  EXPECT_EQ(gis::vector_format_for("a.shp", ""), "ESRI Shapefile");
  EXPECT_EQ(gis::vector_format_for("a.gml", ""), "GML");  // from the drivers' own list
  // A format given by name wins over the extension.
  EXPECT_EQ(gis::vector_format_for("a.fgb", "GPKG"), "GPKG");
}

}  // namespace
