#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gis/feature_writer.h"
#include "gis/gis_error.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Opened {
  GDALDataset* ds = nullptr;
  ~Opened() {
    if (ds) GDALClose(ds);
  }
};

const gis::FeatureLayout LINES{.fields = {{"segment", gis::FieldType::integer},
                                          {"z", gis::FieldType::integer},
                                          {"name", gis::FieldType::text}},
                               .keep_order = true};

void write_lines(const std::string& output, gis::FeatureLayout layout = LINES) {
  gis::FeatureWriter w(output, layout);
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
    w.add(std::vector<gis::XY>{{7.25, 46.5}}, std::vector<gis::FieldValue>{2.75});
    w.commit();
  }
  Opened in{GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR)};
  ASSERT_TRUE(in.ds);
  OGRLayer* layer = in.ds->GetLayerByName("findings");
  ASSERT_TRUE(layer);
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
  for (const auto& c : cases) {
    gis::FeatureLayout layout = LINES;
    layout.format = c.format;
    try {
      gis::FeatureWriter w(dir.file(c.file), layout);
      ADD_FAILURE() << c.file << " was accepted";
    } catch (const gis::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"old.gpkg"});
  }
  // With overwrite the old file is replaced.
  gis::FeatureLayout layout = LINES;
  layout.overwrite = true;
  write_lines(dir.file("old.gpkg"), layout);
  Opened in{GDALDataset::Open(dir.file("old.gpkg").c_str(), GDAL_OF_VECTOR)};
  ASSERT_TRUE(in.ds);
  EXPECT_EQ(in.ds->GetLayer(0)->GetFeatureCount(), 2);
}

TEST(FeatureWriter, FormatByNameOrExtension) {
  EXPECT_EQ(gis::vector_format_for("a.fgb", ""), "FlatGeobuf");
  EXPECT_EQ(gis::vector_format_for("a.shp", ""), "ESRI Shapefile");
  EXPECT_EQ(gis::vector_format_for("a.gml", ""), "GML");  // from the drivers' own list
  EXPECT_EQ(gis::vector_format_for("a.fgb", "GPKG"), "GPKG");
}

}  // namespace
