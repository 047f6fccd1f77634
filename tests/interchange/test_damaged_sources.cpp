// Sources the import must not read past in silence: a shape GDAL cannot read, a
// coordinate system it cannot make out, a filter with a second statement.
#include <gtest/gtest.h>
#include <ogr_core.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/dataset_layout.h"
#include "tests/interchange/interchange_fixture.h"
#include "tests/support/dataset_fixture.h"

namespace {

const std::vector<VectorField> ELEV{{"id", OFTInteger}, {"elev", OFTReal}};

class DamagedSource : public ::testing::Test {
 protected:
  void SetUp() override { dir = fixture_folder("sources"); }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

std::int32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 |
                                   b[at + 2] << 8 | b[at + 3]);
}

// Four lines in a shapefile whose third shape claims 100,000,000 points: the import fails
// naming the feature, or with --skip-failures leaves it out and says which.
TEST_F(DamagedSource, AShapeGdalCannotReadFailsUnlessSkipped) {
  std::vector<VectorFeature> lines;
  for (int i = 0; i < 4; ++i) {
    lines.push_back({"LINESTRING (10 4" + std::to_string(i) + ",11 4" + std::to_string(i) + ")",
                     {std::to_string(i), std::to_string(100 * i)}});
  }
  write_vector(file("c.shp"), "ESRI Shapefile", "EPSG:4326", ELEV, lines);
  const std::vector<std::uint8_t> shx = read_bytes(file("c.shx"));
  std::vector<std::uint8_t> shp = read_bytes(file("c.shp"));
  // The third record: its header (8 bytes), shape type, box, part count, then the point count.
  const std::size_t at = static_cast<std::size_t>(big_endian(shx, 100 + 8 * 2)) * 2 + 8 + 4 + 32 + 4;
  const std::int32_t huge = 100000000;
  std::memcpy(shp.data() + at, &huge, 4);
  write_bytes(file("c.shp"), shp);

  RunResult r = run_import({"-q", file("c.shp"), file("C")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("isocheck-import: feature 2 of layer 'c' cannot be read: Corrupted .shp "
                        "file : shape 2, nPoints=100000000",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("(give --skip-failures to leave such features out)\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file("C.atr")));

  r = run_import({"--skip-failures", file("c.shp"), file("C")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("isocheck-import: warning: 1 unreadable feature left out (FID 2): "
                        "Corrupted .shp file",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.out.find("1 feature skipped (1 unreadable)"), std::string::npos) << r.out;
  EXPECT_EQ(read_bytes(file("C.atr")), int32_bytes({0, 100, 300}));
}

// A CRS code the library does not know is not taken for WGS 84: the import fails unless
// -s_srs gives the system.
TEST_F(DamagedSource, AnUnknownCoordinateSystemIsNotPassedOver) {
  TempDir t;
  t.write("crs.geojson",
          R"({"type":"FeatureCollection","crs":{"type":"name","properties":{"name":)"
          R"("urn:ogc:def:crs:EPSG::999999"}},"features":[{"type":"Feature","properties":)"
          R"({"elev":10},"geometry":{"type":"LineString","coordinates":[[10,45],[11,46]]}}]})");
  RunResult r = run_import({"-q", t.file("crs.geojson"), file("G")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("isocheck-import: '" + t.file("crs.geojson") +
                            "' cannot be read as it declares itself: PROJ: proj_create: crs not found",
                        0),
            0u)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(file("G.atr")));
  r = run_import({"-q", "-s_srs", "EPSG:4326", t.file("crs.geojson"), file("G")});
  EXPECT_EQ(r.status, 0) << r.err;
}

// --where takes one expression; a ';' inside a quoted value is part of it.
TEST_F(DamagedSource, AFilterWithASecondStatementIsRefused) {
  write_vector(file("w.gpkg"), "GPKG", "EPSG:4326", {{"id", OFTInteger}, {"elev", OFTReal}, {"name", OFTString}},
               {{"LINESTRING (10 45,11 46)", {"1", "100", "a;b"}},
                {"LINESTRING (10 46,11 47)", {"2", "200", "c"}}});
  RunResult r = run_import({"-q", "--where", "1=1; DROP TABLE x", file("w.gpkg"), file("W")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "isocheck-import: --where '1=1; DROP TABLE x' holds more than one expression "
                   "(';')\n");
  r = run_import({"-q", "--where", "name = 'a;b'", file("w.gpkg"), file("W")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(file("W.atr")), int32_bytes({100}));
}

}  // namespace
