/*
 * Runs isocheck-export from outside and judges it by its exit status, its printed text and the
 * files it leaves. Most tests write or generate a dataset (.hdr, .atr and .bin) and export it,
 * then import the result again and compare bytes, or open it with GDAL and read its features.
 * Others feed it damaged datasets or wrong arguments and check the exact message. The last test
 * gives the same damage to the report and gridder programs too, so a reader's message changed in
 * one of them shows up here.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_core.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/interchange/interchange_fixture.h"
#include "tests/support/dataset_fixture.h"

namespace {

// GoogleTest makes a new object for each test, so SetUp has to fill dir before file() is of use;
// file() only joins the names and creates nothing.
class Export : public ::testing::Test {
 protected:
  void SetUp() override { dir = fixture_folder("export"); }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// Export then import gives back the same three files, byte for byte, in every format.
TEST_F(Export, RoundTripIsByteIdentical) {
  const RunResult made = run_command({ISOCHECK_GENERATOR, "--out", file("GEN"), "--points", "40000",
                                      "--segment-points", "700", "--seed", "7"});
  ASSERT_EQ(made.status, 0) << made.err;
  // No -f is given, so the format comes from the extension alone.
  for (const char* out : {"gen.gpkg", "gen.geojson", "gen.json", "gen.shp", "gen.fgb", "gen.csv"}) {
    RunResult r = run_export({"-q", file("GEN"), file(out)});
    ASSERT_EQ(r.status, 0) << out << r.err << r.out;
    // Each format gets its own base, gen.gpkg giving BACK_gen_gpkg. The dot has to go because the
    // importer refuses a dataset name such as site.v2.
    std::string name = std::string("BACK_") + out;
    std::replace(name.begin(), name.end(), '.', '_');
    const std::string back = file(name);
    r = run_import({"-q", file(out), back});
    ASSERT_EQ(r.status, 0) << out << r.err;
    for (const char* ext : {".hdr", ".atr", ".bin"}) {
      EXPECT_EQ(read_bytes(back + ext), read_bytes(file("GEN") + ext)) << out << ext;
    }
  }
}

// A dataset imported from UTM goes back out in UTM (its sidecar's CRS), near the source's
// own coordinates, and importing that export gives the same three files byte for byte;
// -t_srs asks for another CRS.
TEST_F(Export, BackInTheSourceCrsAndRoundTrip) {
  write_vector(file("utm.gpkg"), "GPKG", "EPSG:32632", {{"elev", OFTReal}},
               {{"LINESTRING (480000 5000000,480500 5000250,481000 5000900)", {"10"}},
                {"LINESTRING (560000 5080000,559000 5079000)", {"20"}}});
  ASSERT_EQ(run_import({"-q", file("utm.gpkg"), file("U")}).status, 0);
  RunResult r = run_export({file("U"), file("back.gpkg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file("back.gpkg") + ": 2 segments written as GPKG, in WGS 84 / UTM zone 32N.\n");
  // The test process opens the export itself, and GDAL finds no driver to open it with until they
  // are registered. Repeating the call in another test does no harm.
  GDALAllRegister();
  GDALDataset* ds = GDALDataset::Open(file("back.gpkg").c_str(), GDAL_OF_VECTOR);
  ASSERT_TRUE(ds);
  OGRLayer* layer = ds->GetLayer(0);
  EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "32632");
  OGRFeatureUniquePtr f(layer->GetNextFeature());
  const OGRLineString* line = f->GetGeometryRef()->toLineString();
  // Within what storing the points as floats moved them (well under a metre).
  EXPECT_NEAR(line->getX(1), 480500, 0.5);
  // Between 32 and 64 degrees floats lie 2^-18 degrees apart, about 0.42 m of latitude, so
  // rounding moves a point north or south by some 0.21 m at most: inside the 0.5 allowed.
  EXPECT_NEAR(line->getY(1), 5000250, 0.5);
  // The feature refers to its layer's definition, so it must go before the dataset is closed; line
  // points into it and is dead from here on.
  f.reset();
  GDALClose(ds);
  ASSERT_EQ(run_import({"-q", file("back.gpkg"), file("B")}).status, 0);
  // The .json sidecar is not compared: it records the path of the source, which differs between
  // the two imports.
  for (const char* ext : {".hdr", ".atr", ".bin"}) {
    EXPECT_EQ(read_bytes(file("B") + ext), read_bytes(file("U") + ext)) << ext;
  }

  r = run_export({"-q", "-t_srs", "EPSG:4326", file("U"), file("wgs.geojson")});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_import({"-q", file("wgs.geojson"), file("W")}).status, 0);
  for (const char* ext : {".hdr", ".atr", ".bin"}) {
    EXPECT_EQ(read_bytes(file("W") + ext), read_bytes(file("U") + ext)) << ext;
  }
  // An EPSG code that cannot be resolved is a failure (status 1), and the output must not have
  // been created by then.
  r = run_export({"-t_srs", "EPSG:99999", file("U"), file("bad.gpkg")});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(file("bad.gpkg")));
}

// SQLite's page size in a GeoPackage's header (1 stands for 65536).
int gpkg_page_size(const std::vector<std::uint8_t>& gpkg) {
  // The SQLite header is 100 bytes long, so this check also keeps the reads below inside the
  // vector. An empty or foreign file gives -1, which equals no page size the tests expect.
  if (gpkg.size() < 100 || std::string(gpkg.begin(), gpkg.begin() + 15) != "SQLite format 3") {
    return -1;
  }
  const int size = gpkg[16] * 256 + gpkg[17];
  return size == 1 ? 65536 : size;
}

// A small GeoPackage keeps SQLite's small pages; one of over 32 MB of points takes 64 KB
// pages, and comes back the same.
TEST_F(Export, LargeGeoPackagesTakeLargePages) {
  ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", file("SMALL"), "--points", "4000"}).status, 0);
  ASSERT_EQ(run_export({"-q", file("SMALL"), file("small.gpkg")}).status, 0);
  EXPECT_EQ(gpkg_page_size(read_bytes(file("small.gpkg"))), 4096);

  const RunResult made = run_command({ISOCHECK_GENERATOR, "--out", file("LARGE"), "--points",
                                      "4300000", "--segment-points", "20000"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Points take 8 bytes each, so 4,300,000 of them make 34,400,000 bytes against the limit's
  // 33,554,432. Should the generator write less, the test stops here instead of checking page
  // sizes on too small a file.
  ASSERT_GT(read_bytes(file("LARGE.bin")).size(), 32u << 20);
  RunResult r = run_export({"-q", file("LARGE"), file("large.gpkg")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> gpkg = read_bytes(file("large.gpkg"));
  EXPECT_EQ(gpkg_page_size(gpkg), 65536);
  // An SQLite database is a whole number of pages.
  EXPECT_EQ(gpkg.size() % 65536, 0u);
  r = run_import({"-q", file("large.gpkg"), file("BACK")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* ext : {".hdr", ".atr", ".bin"}) {
    // Compared inside EXPECT_TRUE, so a mismatch reports the extension and not the contents of
    // these large vectors.
    EXPECT_TRUE(read_bytes(file("BACK") + ext) == read_bytes(file("LARGE") + ext)) << ext;
  }
}

// One LineString per segment in the dataset's order, fields segment (from 1) and z,
// EPSG:4326 with x the longitude; -f and --layer as asked.
TEST_F(Export, FeaturesFieldsAndCrs) {
  // Points are given latitude first, and the expected WKT below has them the other way round. All
  // coordinates are multiples of 0.25, which floats hold exactly, so the text can be compared as
  // it stands.
  write_dataset(file("SET"), {{100, {{44.5f, 10.5f}, {44.75f, 11.5f}}},
                              {-20, {{45.0f, 10.25f}, {45.5f, 11.0f}, {45.25f, 11.75f}}}});
  RunResult r = run_export({"-f", "GPKG", "--layer", "lines", file("SET"), file("out.data")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file("out.data") + ": 2 segments written as GPKG.\n");
  GDALAllRegister();
  GDALDataset* ds = GDALDataset::Open(file("out.data").c_str(), GDAL_OF_VECTOR);
  ASSERT_TRUE(ds);
  OGRLayer* layer = ds->GetLayerByName("lines");
  ASSERT_TRUE(layer);
  EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "4326");
  std::vector<std::string> got;
  // Each reset frees the feature before, and the loop ends with f null, so no feature outlives the
  // GDALClose below.
  for (OGRFeatureUniquePtr f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
    char* wkt = nullptr;
    f->GetGeometryRef()->exportToWkt(&wkt);
    got.push_back(std::to_string(f->GetFieldAsInteger64("segment")) + " " +
                  std::to_string(f->GetFieldAsInteger64("z")) + " " + wkt);
    // exportToWkt allocates the text with GDAL's allocator and leaves it to the caller to free.
    CPLFree(wkt);
  }
  GDALClose(ds);
  EXPECT_EQ(got, (std::vector<std::string>{"1 100 LINESTRING (10.5 44.5,11.5 44.75)",
                                           "2 -20 LINESTRING (10.25 45.0,11.0 45.5,11.75 45.25)"}));
}

// A damaged dataset ends with the readers' own message and status 1; no failure leaves
// anything in the target folder.
TEST_F(Export, FailuresLeaveNothingBehind) {
  const std::vector<FixtureSegment> two{{100, {{44.5f, 10.5f}, {44.75f, 11.5f}}},
                                        {120, {{45.0f, 10.25f}, {45.5f, 11.0f}}}};
  // Keeps the 2-byte count, the whole first record (18 bytes of head and two points of 8, so 34)
  // and 20 of the second's 34 bytes: its head is readable but its points are cut.
  write_dataset(file("CUT"), two, {.bin_size = 2 + 34 + 20});
  // Four bytes are one 32-bit Z, enough for segment 1 only.
  write_dataset(file("SHORTATR"), two, {.atr_size = 4});
  write_dataset(file("NOHDR"), two, {.no_hdr = true});
  // The index counts from 0, the message from 1, hence segment 2 in the expected text.
  write_dataset(file("OFFSET"), two, {.offsets = {{1, 5000}}});
  write_dataset(file("GOOD"), two);
  // A folder apart from the inputs, so that its listing shows just what the exports left.
  const std::string out = dir + "/out";
  std::filesystem::create_directory(out);
  write_bytes(out + "/old.gpkg", {1, 2, 3});
  const struct {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{file("CUT"), out + "/x.gpkg"},
       "",
       "isocheck-export: Point file '" + file("CUT.bin") +
           "' is damaged: segment 2 runs past the end of the file.\n"},
      {{file("SHORTATR"), out + "/x.gpkg"},
       "",
       "isocheck-export: Attribute file '" + file("SHORTATR.atr") +
           "' is damaged: it holds no Z value for segment 2.\n"},
      {{file("NOHDR"), out + "/x.gpkg"},
       "",
       "isocheck-export: Could not open '" + file("NOHDR.hdr") + "' to read.\n"},
      {{file("OFFSET"), out + "/x.shp"},
       "",
       "isocheck-export: Point file '" + file("OFFSET.bin") +
           "' is damaged: segment 2 starts at byte 5000, outside the file.\n"},
      {{file("GOOD"), out + "/old.gpkg"},
       "",
       "isocheck-export: '" + out + "/old.gpkg' already exists (give --overwrite to replace it)\n"},
      {{file("GOOD"), out + "/x.unknown"},
       "",
       "isocheck-export: cannot tell the format of '" + out +
           "/x.unknown' from its extension: give it with -f\n"},
      {{"-f", "Nope", file("GOOD"), out + "/x.gpkg"},
       "",
       "isocheck-export: GDAL has no driver 'Nope' to write vectors\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_export(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Listing the folder also catches temporary files and a Shapefile's companion files, which a
    // look for the named output would miss.
    EXPECT_EQ(folder_names(out), std::vector<std::string>{"old.gpkg"}) << c.args[0];
  }
  const RunResult r = run_export({"-q", "--overwrite", file("GOOD"), out + "/old.gpkg"});
  EXPECT_EQ(r.status, 0) << r.err;
  // More than the three bytes put there at the start, so the old file was really replaced.
  EXPECT_GT(read_bytes(out + "/old.gpkg").size(), 3u);
}

// Wrong arguments end with status 2, apart from the 1 of a failed export, and the message is
// followed by a pointer to --help.
TEST_F(Export, UsageErrorsHelpAndVersion) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "needs BASE and OUTPUT"},
      {{"a", "b", "c"}, "too many arguments"},
      {{"-x", "a", "b"}, "unknown option '-x'"},
      {{"a", "b", "-f"}, "-f needs a value"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_export(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "isocheck-export: " + c.message + "\nTry 'isocheck-export --help'.\n");
  }
  RunResult r = run_export({"--help"});
  EXPECT_EQ(r.status, 0);
  // Searching backwards from position 0 can match only there, so this tests that the help starts
  // with the usage line.
  EXPECT_EQ(r.out.rfind("Usage: isocheck-export [-f FORMAT] [--layer NAME] BASE OUTPUT\n", 0), 0u);
  r = run_export({"--version"});
  EXPECT_EQ(r.out, "isocheck-export 0.1.0\n");
}

}  // namespace

// A damaged dataset gets one verdict, with the same message, from every batch program,
// before any of them writes anything.
TEST_F(Export, EveryBatchProgramRefusesADamagedDatasetAlike) {
  const std::vector<FixtureSegment> four = {{100, {{44.5f, 10.5f}, {44.75f, 11.5f}}},
                                            {120, {{44.6f, 10.6f}, {44.8f, 11.4f}}},
                                            {140, {{44.7f, 10.7f}, {44.9f, 11.3f}}},
                                            {160, {{44.65f, 10.8f}, {44.85f, 11.2f}}}};
  // RAISED claims a fifth segment that the header has no entry for. NEGATIVE sets both counts
  // alike, so comparing the files would not reveal it and the header's count must be checked by
  // itself. FEWER changes only the point file's count.
  const struct {
    const char* name;
    FixtureDamage damage;
    std::string message;
  } cases[] = {
      {"RAISED", {.hdr_count = 5}, "Header file '@.hdr' is damaged: it ends inside segment 5 of 5."},
      {"NEGATIVE", {.hdr_count = -1, .bin_count = -1},
       "Header file '@.hdr' is damaged: it counts -1 segments."},
      {"FEWER", {.bin_count = 3}, "Point file '@.bin' is damaged: it counts 3 segments, its header file 4."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = file(c.name);
    write_dataset(base, four, c.damage);
    std::string message = c.message;
    // The @ stands for the dataset's base path. Only the first is replaced, and a message without
    // one would make replace throw.
    message.replace(message.find('@'), 1, base);
    const std::vector<std::vector<std::string>> runs = {
        {ISOCHECK_EXPORT, "-q", base, file("out.gpkg")},
        {ISOCHECK_REPORT, "-q", base, "--csv", file("found.csv")},
        {ISOCHECK_GRIDDER_BINARY, base, file("GRID"), "45", "10.4", "0.05", "0.1", "11", "13", "0.3"},
    };
    for (const std::vector<std::string>& argv : runs) {
      const RunResult r = run_command(argv);
      // Each program starts its message with its own file name; the rest has to be the same for
      // all three.
      const std::string program = std::filesystem::path(argv[0]).filename().string();
      EXPECT_EQ(r.status, 1) << program;
      // The gridder runs without -q, so this also shows that it refuses the dataset before it
      // prints anything.
      EXPECT_EQ(r.out, "") << program;
      EXPECT_EQ(r.err, program + ": " + message + "\n");
    }
    for (const char* left : {"out.gpkg", "found.csv", "GRID.tif", "GRID.asc"})
      EXPECT_FALSE(std::filesystem::exists(file(left))) << left;
  }
}
