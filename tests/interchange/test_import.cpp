#include <gtest/gtest.h>
#include <ogr_core.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/dataset_layout.h"
#include "dataset/site_sidecar.h"
#include "tests/interchange/interchange_fixture.h"
#include "tests/support/dataset_fixture.h"

namespace {

const std::vector<VectorField> ELEV{{"id", OFTInteger}, {"elev", OFTReal}};

struct Point {
  float lat, lon;
};
struct Segment {
  std::int32_t z;
  std::vector<Point> points;
};

// The dataset as the point file and the attribute file hold it, walked by the header.
std::vector<Segment> read_back(const std::string& base) {
  const auto hdr = read_bytes(base + ".hdr"), atr = read_bytes(base + ".atr"),
             bin = read_bytes(base + ".bin");
  std::vector<Segment> out;
  const int n = load_i16le(hdr.data());
  for (int i = 0; i < n; ++i) {
    const SegmentHeader h = load_header_entry(hdr.data() + COUNT_BYTES + i * HEADER_ENTRY_BYTES);
    Segment s{load_i32le(atr.data() + i * ATTRIBUTE_BYTES), {}};
    const std::uint8_t* r = bin.data() + h.offset;
    const int count = load_i16le(r);
    for (int k = 0; k < count; ++k) {
      const std::uint8_t* p = r + RECORD_HEAD_BYTES + k * POINT_BYTES;
      s.points.push_back({load_f32le(p + POINT_LAT), load_f32le(p + POINT_LON)});
    }
    out.push_back(std::move(s));
  }
  return out;
}

class Import : public ::testing::Test {
 protected:
  void SetUp() override { dir = fixture_folder("import"); }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// Known coordinates and Z give exactly the bytes of a dataset holding them (written here by
// the tests' own dataset writer), longitudes first in the boxes, latitude first in points.
TEST_F(Import, TinyGeoJsonGivesTheExactBytes) {
  write_vector(file("tiny.geojson"), "GeoJSON", "EPSG:4326", ELEV,
               {{"LINESTRING (10.5 45.25,10.75 45.5,11.0 45.125)", {"1", "120"}},
                {"LINESTRING (-3 50,-2.5 50.5)", {"2", "-40"}}});
  const RunResult r = run_import({"-q", file("tiny.geojson"), file("OUT")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  write_dataset(file("WANT"), {{120, {{45.25f, 10.5f}, {45.5f, 10.75f}, {45.125f, 11.0f}}},
                               {-40, {{50.0f, -3.0f}, {50.5f, -2.5f}}}});
  for (const char* ext : {".hdr", ".atr", ".bin"}) {
    EXPECT_EQ(read_bytes(file("OUT") + ext), read_bytes(file("WANT") + ext)) << ext;
  }
  // Spelled out: the header's count and first offset, the point file's first latitude.
  const auto hdr = read_bytes(file("OUT.hdr")), bin = read_bytes(file("OUT.bin"));
  ASSERT_EQ(hdr.size(), 2u + 2 * 20);
  EXPECT_EQ(std::vector<std::uint8_t>(hdr.begin(), hdr.begin() + 6),
            (std::vector<std::uint8_t>{2, 0, 2, 0, 0, 0}));
  EXPECT_EQ(load_f32le(hdr.data() + 6), 10.5f);  // lon_lo of segment 1
  EXPECT_EQ(load_f32le(bin.data() + 2 + 18), 45.25f);
  EXPECT_EQ(read_bytes(file("OUT.atr")), int32_bytes({120, -40}));
}

// The summary names the counts, the Z range, the reader's contour interval and the Z's
// origin; a dataset file's extension on OUTBASE is dropped.
TEST_F(Import, SummaryLine) {
  write_vector(file("c.gpkg"), "GPKG", "EPSG:4326", ELEV,
               {{"LINESTRING (10 45,11 46)", {"1", "100"}},
                {"LINESTRING (10 45.5,11 46.5,11 47)", {"2", "140"}},
                {"POINT (10 45)", {"3", "5"}},
                {"", {"4", "7"}}});
  const RunResult r = run_import({file("c.gpkg"), file("SITE.atr")});  // the base, then
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file("SITE") +
                       ": 2 segments, 5 points, Z 100 to 140, contour interval 40 (Z from field "
                       "'elev'), 2 features skipped (1 Point, 1 no geometry).\n"
                       "Points stored as 32-bit floats: moved by at most 0.000 m; 0 of 5 "
                       "vertices merged with the one before.\n");
  EXPECT_EQ(r.err, "");  // no progress when stderr is not a terminal
}

// Floats near longitude 180 are 2^-16 degrees apart: 180 - 2^-17 lies half-way and rounds
// (to even) onto 180, 0.848 m east at the equator, and so onto the vertex after it. Two
// equal source vertices are not counted as merged by the rounding.
TEST_F(Import, SummarySaysWhatFloatRoundingDid) {
  write_vector(file("r.gpkg"), "GPKG", "EPSG:4326", ELEV,
               {{"LINESTRING (179.99999237060546875 0,180 0,179.5 0.5,179.5 0.5)", {"1", "10"}},
                {"LINESTRING (10 45,11 45)", {"2", "20"}}});
  const RunResult r = run_import({file("r.gpkg"), file("R")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nPoints stored as 32-bit floats: moved by at most 0.848 m; 1 of 6 "
                       "vertices merged with the one before.\n"),
            std::string::npos)
      << r.out;
  const auto segs = read_back(file("R"));
  ASSERT_EQ(segs.size(), 2u);
  ASSERT_EQ(segs[0].points.size(), 4u);  // merged vertices are kept
  EXPECT_EQ(segs[0].points[0].lon, 180.0f);
}

// Progress in GDAL's style on stderr when it is a terminal (here a pseudo-terminal that
// script(1) gives), none with -q.
TEST_F(Import, ProgressOnATerminal) {
  std::vector<VectorFeature> lines;
  for (int i = 0; i < 50; ++i) {
    lines.push_back({"LINESTRING (1 " + std::to_string(i) + ",2 " + std::to_string(i) + ")",
                     {std::to_string(i), "10"}});
  }
  write_vector(file("p.gpkg"), "GPKG", "EPSG:4326", ELEV, lines);
  RunResult r = run_command(
      {"script", "-qec", std::string(ISOCHECK_IMPORT) + " p.gpkg P 2>&1 >/dev/null", "/dev/null"},
      {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0...10...20...30...40...50...60...70...80...90...100 - done."),
            std::string::npos)
      << r.out;
  r = run_command({"script", "-qec", std::string(ISOCHECK_IMPORT) + " -q p.gpkg Q", "/dev/null"},
                  {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

// --simplify thins lines before they are split, in the source's units.
TEST_F(Import, SimplifyThinsTheLines) {
  std::string wkt = "LINESTRING (";
  for (int i = 0; i <= 100; ++i) wkt += (i ? "," : "") + std::to_string(i * 0.01) + " 45";
  wkt += ",1 46)";
  write_vector(file("s.gpkg"), "GPKG", "EPSG:4326", ELEV, {{wkt, {"1", "10"}}});
  const RunResult r = run_import({"-q", "--simplify", "0.001", file("s.gpkg"), file("S")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto segs = read_back(file("S"));
  ASSERT_EQ(segs.size(), 1u);
  ASSERT_EQ(segs[0].points.size(), 3u);
  EXPECT_EQ(segs[0].points[1].lon, 1.0f);
  EXPECT_EQ(segs[0].points[1].lat, 45.0f);
}

// SIGINT stops the import between two features: the staged dataset goes and the program
// dies of the signal, as the shell expects of Ctrl-C.
TEST_F(Import, InterruptLeavesNothingBehind) {
  std::vector<VectorFeature> lines(200000, {"LINESTRING (1 1,1.5 1.5,2 1)", {"1", "10"}});
  write_vector(file("big.gpkg"), "GPKG", "EPSG:4326", ELEV, lines);
  const std::string out = dir + "/out";
  std::filesystem::create_directory(out);
  const pid_t pid = fork();
  if (pid == 0) {
    execl(ISOCHECK_IMPORT, ISOCHECK_IMPORT, "-q", file("big.gpkg").c_str(), (out + "/BIG").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Signal once the dataset is being staged (its hidden folder is there).
  bool staged = false;
  int status = 0;
  while (!staged && waitpid(pid, &status, WNOHANG) == 0) {
    staged = !folder_names(out).empty();
  }
  ASSERT_TRUE(staged) << "the import ended before it staged anything";
  kill(pid, SIGINT);
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(folder_names(out), std::vector<std::string>{});
}

// A UTM GeoPackage lands at the latitudes and longitudes an independent inverse gives.
TEST_F(Import, UtmGeoPackageLandsAtTheRightPlace) {
  const double e[] = {480000, 512345.5, 560000}, n[] = {5000000, 5012000, 5080000};
  char wkt[256];
  std::snprintf(wkt, sizeof wkt, "LINESTRING (%.1f %.1f,%.1f %.1f,%.1f %.1f)", e[0], n[0], e[1],
                n[1], e[2], n[2]);
  write_vector(file("utm.gpkg"), "GPKG", "EPSG:32632", {{"ELEVATION", OFTInteger}},
               {{wkt, {"350"}}});
  const RunResult r = run_import({"-q", file("utm.gpkg"), file("U")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto segs = read_back(file("U"));
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].z, 350);
  ASSERT_EQ(segs[0].points.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto want = utm_to_lat_lon(e[i], n[i], 32);
    EXPECT_NEAR(segs[0].points[i].lat, want[0], 2e-6) << i;
    EXPECT_NEAR(segs[0].points[i].lon, want[1], 2e-6) << i;
  }
  EXPECT_NEAR(segs[0].points[0].lat, 45.1, 0.1);  // not swapped
  EXPECT_NEAR(segs[0].points[0].lon, 8.7, 0.1);
}

// A geographic CRS whose own axis order is latitude first (ETRS89) still reads x as the
// longitude; -s_srs gives a source without CRS its system, and wins over a declared one.
TEST_F(Import, AxisOrderAndSourceSrs) {
  write_vector(file("etrs.gpkg"), "GPKG", "EPSG:4258", ELEV,
               {{"LINESTRING (7 46,8 47)", {"1", "10"}}});
  RunResult r = run_import({"-q", file("etrs.gpkg"), file("E")});
  ASSERT_EQ(r.status, 0) << r.err;
  auto segs = read_back(file("E"));
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_NEAR(segs[0].points[0].lat, 46.0, 1e-4);
  EXPECT_NEAR(segs[0].points[0].lon, 7.0, 1e-4);

  write_vector(file("bare.gpkg"), "GPKG", "", ELEV,
               {{"LINESTRING (480000 5000000,560000 5080000)", {"1", "10"}}});
  r = run_import({"-q", "-s_srs", "EPSG:32632", file("bare.gpkg"), file("B")});
  ASSERT_EQ(r.status, 0) << r.err;
  segs = read_back(file("B"));
  const auto want = utm_to_lat_lon(560000, 5080000, 32);
  EXPECT_NEAR(segs[0].points[1].lat, want[0], 2e-6);
  EXPECT_NEAR(segs[0].points[1].lon, want[1], 2e-6);

  // Without a CRS, coordinates that are all longitudes and latitudes are taken as such.
  write_vector(file("plain.gpkg"), "GPKG", "", ELEV, {{"LINESTRING (7 46,8 47)", {"1", "10"}}});
  r = run_import({"-q", file("plain.gpkg"), file("P")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_back(file("P"))[0].points[1].lat, 47.0f);
}

// Multi-lines give one segment per line, polygons one per ring, collections their lines;
// curves are linearised; the Z follows every part.
// The sidecar holds what the three files cannot: the source's CRS, the Z scale and the
// source feature of each segment.
TEST_F(Import, SidecarRecordsTheSourceCrsAndZ) {
  write_vector(file("utm.gpkg"), "GPKG", "EPSG:32632+5773", ELEV,
               {{"LINESTRING (480000 5000000,560000 5080000)", {"1", "10.5"}}}, "lines");
  RunResult r = run_import({"-q", "--z-scale", "10", file("utm.gpkg"), file("U")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::optional<SiteSidecar> s = read_sidecar(file("U"));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->crs().starts_with("COMPOUNDCRS[\"WGS 84 / UTM zone 32N + EGM96 height\""))
      << s->crs();
  EXPECT_NE(s->crs().find("ID[\"EPSG\",32632]"), std::string::npos) << s->crs();
  EXPECT_EQ(s->z_scale(), 10);
  EXPECT_EQ(s->text("z_field"), "elev");
  EXPECT_EQ(s->z_unit(), "metre");
  EXPECT_EQ(s->text("source"), file("utm.gpkg"));
  EXPECT_EQ(s->text("layer"), "lines");
  EXPECT_EQ(read_back(file("U"))[0].z, 105);

  // No CRS declared, Z from the geometry: neither is recorded.
  write_vector(file("plain.gpkg"), "GPKG", "", {{"id", OFTInteger}},
               {{"LINESTRING Z (7 46 5,8 47 5)", {"1"}}}, "plain");
  r = run_import({"-q", file("plain.gpkg"), file("P")});
  ASSERT_EQ(r.status, 0) << r.err;
  s = read_sidecar(file("P"));
  ASSERT_TRUE(s);
  // The source feature of each segment, for the report to name.
  EXPECT_EQ(s->json().text(), "{\n  \"z_scale\": 1,\n  \"source\": \"" + file("plain.gpkg") +
                                  "\",\n  \"layer\": \"plain\",\n  \"source_fid\": [\n    1\n  ]\n}\n");
  EXPECT_EQ(folder_names(dir),
            (std::vector<std::string>{"P.atr", "P.bin", "P.hdr", "P.json", "U.atr", "U.bin",
                                      "U.hdr", "U.json", "plain.gpkg", "utm.gpkg"}));
}

TEST_F(Import, PartsAndRingsBecomeSegments) {
  write_vector(
      file("parts.gpkg"), "GPKG", "EPSG:4326", ELEV,
      {{"MULTILINESTRING ((1 1,2 2),(3 3,4 4,5 5))", {"1", "10"}},
       {"POLYGON ((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))", {"2", "20"}},
       {"MULTIPOLYGON (((10 10,11 10,11 11,10 10)),((20 20,21 20,21 21,20 20)))", {"3", "30"}},
       {"GEOMETRYCOLLECTION (POINT (1 1),LINESTRING (6 6,7 7))", {"4", "40"}},
       {"CIRCULARSTRING (0 0,1 1,2 0)", {"5", "50"}}});
  const RunResult r = run_import({"-q", file("parts.gpkg"), file("PARTS")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto segs = read_back(file("PARTS"));
  std::vector<std::pair<std::int32_t, std::size_t>> got;  // z, points
  for (const auto& s : segs) got.emplace_back(s.z, s.points.size());
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(std::vector(got.begin(), got.begin() + 7),
            (std::vector<std::pair<std::int32_t, std::size_t>>{
                {10, 2}, {10, 3}, {20, 5}, {20, 4}, {30, 4}, {30, 4}, {40, 2}}));
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[7].first, 50);
  EXPECT_GT(got[7].second, 10u);           // the arc as many short lines
  EXPECT_EQ(segs[2].points[1].lon, 4.0f);  // the outer ring's second corner
  EXPECT_EQ(segs[2].points[1].lat, 0.0f);
  EXPECT_EQ(segs[3].points[1].lon, 2.0f);  // the hole
}

// A line longer than a segment holds becomes pieces of 32767 points that share their
// end points, so the line stays continuous.
TEST_F(Import, LongLineIsSplitIntoPiecesThatJoin) {
  std::string wkt = "LINESTRING (";
  const int n = 70000;
  for (int i = 0; i < n; ++i) {
    wkt += (i ? "," : "") + std::to_string(10.0 + i * 1e-5) + " " +
           std::to_string(45.0 + (i % 7) * 1e-4);
  }
  wkt += ")";
  write_vector(file("long.gpkg"), "GPKG", "EPSG:4326", ELEV, {{wkt, {"1", "500"}}});
  const RunResult r = run_import({file("long.gpkg"), file("LONG")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": 3 segments, 70,002 points,"), std::string::npos) << r.out;
  const auto segs = read_back(file("LONG"));
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0].points.size(), 32767u);
  EXPECT_EQ(segs[1].points.size(), 32767u);
  EXPECT_EQ(segs[2].points.size(), 4468u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(segs[k].points.back().lat, segs[k + 1].points.front().lat);
    EXPECT_EQ(segs[k].points.back().lon, segs[k + 1].points.front().lon);
    EXPECT_EQ(segs[k].z, 500);
  }
  EXPECT_EQ(segs[2].points.back().lon, static_cast<float>(10.0 + (n - 1) * 1e-5));
}

// Without a Z field, 3-D lines give their own Z; -a names any field; Z is scaled, and
// rounding warns once with the count and a scale that keeps the values whole.
TEST_F(Import, ZFromGeometryFieldsScaleAndRounding) {
  write_vector(
      file("z3d.gpkg"), "GPKG", "EPSG:4326", {{"name", OFTString}},
      {{"LINESTRING Z (1 1 250,2 2 250)", {"a"}}, {"LINESTRING Z (1 2 -30,2 3 -30)", {"b"}}});
  RunResult r = run_import({file("z3d.gpkg"), file("Z3")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Z -30 to 250, contour interval 280 (Z from the geometry)"),
            std::string::npos)
      << r.out;

  const std::vector<VectorField> fields{{"ALT", OFTReal}, {"Contour", OFTReal}};
  const std::vector<VectorFeature> half{{"LINESTRING (1 1,2 2)", {"7", "10.5"}},
                                        {"LINESTRING (1 2,2 3)", {"8", "11"}},
                                        {"LINESTRING (1 3,2 4)", {"9", "11.5"}}};
  write_vector(file("half.gpkg"), "GPKG", "EPSG:4326", fields, half);
  r = run_import({"-q", file("half.gpkg"), file("H")});  // "Contour" found in any case
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "isocheck-import: warning: rounding changed 2 Z values to whole numbers; give "
            "--z-scale 10 to keep them whole\n");
  EXPECT_EQ(read_bytes(file("H.atr")), int32_bytes({11, 11, 12}));  // halves away from zero

  r = run_import({"-q", "--z-scale", "10", file("half.gpkg"), file("H10")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_bytes(file("H10.atr")), int32_bytes({105, 110, 115}));

  r = run_import({"-q", "-a", "alt", file("half.gpkg"), file("A")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(file("A.atr")), int32_bytes({7, 8, 9}));
}

// --where and --spat (in the source's coordinates) choose features; LAYER names a layer
// of several, and without it the first layer of lines is taken, and said so.
TEST_F(Import, WhereSpatAndLayers) {
  const std::vector<VectorFeature> lines{
      {"LINESTRING (480000 5000000,481000 5001000)", {"1", "100"}},
      {"LINESTRING (490000 5000000,491000 5001000)", {"2", "200"}},
      {"LINESTRING (500000 5000000,501000 5001000)", {"3", "300"}}};
  write_vector(file("w.gpkg"), "GPKG", "EPSG:32632", ELEV, lines);
  RunResult r = run_import({"-q", "--where", "elev >= 200", file("w.gpkg"), file("W")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(file("W.atr")), int32_bytes({200, 300}));
  r = run_import(
      {"-q", "--spat", "485000", "4990000", "495000", "5010000", file("w.gpkg"), file("S")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(file("S.atr")), int32_bytes({200}));

  write_vector(file("multi.gpkg"), "GPKG", "EPSG:4326", ELEV, {{"POINT (1 1)", {"1", "5"}}},
               "spots");
  // A second layer in the same GeoPackage, through the driver's update mode.
  write_vector(file("second.gpkg"), "GPKG", "EPSG:4326", ELEV,
               {{"LINESTRING (1 1,2 2)", {"1", "15"}}}, "contours");
  r = run_command(
      {"ogr2ogr", "-update", "-nln", "contours", file("multi.gpkg"), file("second.gpkg")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_import({file("multi.gpkg"), file("M")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "Layer 'contours' taken, of 2 (name another after SOURCE to take it).\n");
  EXPECT_EQ(read_bytes(file("M.atr")), int32_bytes({15}));
  r = run_import({"-q", file("multi.gpkg"), "contours", file("M2")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(file("M2.atr")), int32_bytes({15}));
}

// Every failure: its message, status 1, and the target folder as it was, without even a
// temporary file.
TEST_F(Import, FailuresLeaveNothingBehind) {
  const std::string src = dir + "/src";
  std::filesystem::create_directory(src);
  auto at = [&](const std::string& name) { return src + "/" + name; };
  write_vector(at("ok.gpkg"), "GPKG", "EPSG:4326", ELEV, {{"LINESTRING (1 1,2 2)", {"1", "10"}}});
  write_vector(at("flat.gpkg"), "GPKG", "EPSG:4326", {{"id", OFTInteger}, {"name", OFTString}},
               {{"LINESTRING (1 1,2 2)", {"1", "x"}}});
  write_vector(at("points.gpkg"), "GPKG", "EPSG:4326", ELEV,
               {{"POINT (1 1)", {"1", "10"}}, {"POINT (2 2)", {"2", "20"}}});
  write_vector(at("big.gpkg"), "GPKG", "EPSG:4326", ELEV, {{"LINESTRING (1 1,2 2)", {"1", "3e9"}}});
  write_vector(
      at("nocrs.gpkg"), "GPKG", "", ELEV,
      {{"LINESTRING (1 1,2 2)", {"1", "10"}}, {"LINESTRING (480000 5000000,2 2)", {"2", "10"}}});
  // 32,768 one-point lines: one segment more than a dataset holds.
  {
    std::vector<VectorFeature> many(32768, {"LINESTRING (1 1,1.5 1.5)", {"0", "10"}});
    write_vector(at("many.gpkg"), "GPKG", "EPSG:4326", ELEV, many);
  }
  write_dem(at("my dem.tif"), "EPSG:4326", 30, 20, {10, 0.01, 0, 46, 0, -0.01},
            [](double x, double y) { return x + y; });
  const std::string out = dir + "/out";
  std::filesystem::create_directory(out);
  write_bytes(out + "/OLD.atr", {1, 2, 3, 4});
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{at("none.gpkg"), out + "/X"}, "cannot open '" + at("none.gpkg") + "' as vector data"},
      {{at("ok.gpkg"), "nolayer", out + "/X"},
       "'" + at("ok.gpkg") + "' has no layer 'nolayer' (layers: ok)"},
      {{at("flat.gpkg"), out + "/X"},
       "layer 'flat' has no Z: no field elev, elevation, z, height, level, contour or value, "
       "and its lines are 2-D; give the field with -a (fields: id, name)"},
      {{"-a", "depth", at("ok.gpkg"), out + "/X"},
       "layer 'ok' has no field 'depth' (fields: id, elev)"},
      {{at("points.gpkg"), out + "/X"},
       "layer 'points' of '" + at("points.gpkg") +
           "' holds no lines (2 features skipped (2 Point))"},
      {{at("big.gpkg"), out + "/X"},
       "Z 3000000000 of feature 1 does not fit in a 32-bit whole number"},
      {{"--z-scale", "1e9", at("ok.gpkg"), out + "/X"},
       "Z 10 of feature 1 (scaled) does not fit in a 32-bit whole number"},
      {{at("nocrs.gpkg"), out + "/X"},
       "layer 'nocrs' declares no coordinate system and its coordinates are not longitudes and "
       "latitudes (feature 2 has 480000 5000000): give its coordinate system with -s_srs"},
      {{"--one-dataset", at("many.gpkg"), out + "/X"},
       "the lines make 32,768 segments of 65,536 points, a point file of 1,114,114 bytes; a "
       "dataset holds at most 32,767 segments and 2,147,483,647 bytes: take fewer lines with "
       "--where or --spat, or thin them with --simplify TOL"},
      {{"--where", "elev >>> 3", at("ok.gpkg"), out + "/X"}, "--where 'elev >>> 3'"},
      {{at("ok.gpkg"), out + "/OLD"},
       "dataset '" + out + "/OLD' already exists (" + out +
           "/OLD.atr): give --overwrite to replace it"},
      {{at("ok.gpkg"), dir + "/nofolder/X"}, "cannot write in folder '" + dir + "/nofolder'"},
      {{at("my dem.tif"), out + "/X"},
       "'" + at("my dem.tif") +
           "' is a raster (GTiff, 30 x 20 cells), not contour lines: make contours of it "
           "first, for instance every 10 units of its values:\n  gdal_contour -a elev -i 10 '" +
           at("my dem.tif") +
           "' contours.gpkg\nthen import those: isocheck-import contours.gpkg OUTBASE\n"},
      {{at("ok.gpkg"), out + "/site.v2"},
       "'site.v2' cannot name a dataset: isocheck opens one by its name up to the first dot, of "
       "1 to 47 characters"},
      {{at("ok.gpkg"), out + "/" + std::string(48, 'n')},
       "'" + std::string(48, 'n') + "' cannot name"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_import(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err.rfind("isocheck-import: " + c.message, 0), 0u) << r.err;
    EXPECT_EQ(folder_names(out), std::vector<std::string>{"OLD.atr"}) << c.message;
  }
  EXPECT_EQ(read_bytes(out + "/OLD.atr"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // With --overwrite the old dataset is replaced.
  const RunResult r = run_import({"-q", "--overwrite", at("ok.gpkg"), out + "/OLD"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(out + "/OLD.atr"), int32_bytes({10}));
}

TEST_F(Import, UsageErrorsHelpAndVersion) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "needs SOURCE and OUTBASE"},
      {{"a.gpkg"}, "needs SOURCE and OUTBASE"},
      {{"a", "b", "c", "d"}, "too many arguments"},
      {{"--frobnicate", "a", "b"}, "unknown option '--frobnicate'"},
      {{"--z-scale", "ten", "a", "b"}, "--z-scale needs a number, not 'ten'"},
      {{"--z-scale", "0", "a", "b"}, "--z-scale cannot be 0"},
      {{"--spat", "1", "2", "3"}, "--spat needs a value"},
      {{"--spat", "3", "2", "1", "4", "a", "b"},
       "--spat needs XMIN YMIN XMAX YMAX with XMIN < XMAX and YMIN < YMAX"},
      {{"a", "b", "-a"}, "-a needs a value"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_import(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "isocheck-import: " + c.message + "\nTry 'isocheck-import --help'.\n");
  }
  RunResult r = run_import({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: isocheck-import [options] SOURCE [LAYER] OUTBASE\n", 0), 0u);
  r = run_import({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "isocheck-import 0.1.0\n");
}

}  // namespace
