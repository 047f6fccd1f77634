// isocheck-report end to end: each kind of finding on a dataset made to show exactly it,
// the options that choose the view, the outputs and the exit statuses.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dataset_fixture.h"
#include "tests/support/png_read.h"
#include "tests/support/csv_rows.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;

using Row = CsvRow;

std::vector<Row> of_kind(const std::vector<Row>& rows, const std::string& kind) {
  std::vector<Row> out;
  for (const Row& r : rows) {
    if (r.at("kind") == kind) out.push_back(r);
  }
  return out;
}

double num(const Row& r, const std::string& name) {
  return std::stod(r.at(name));
}

class Report : public ::testing::Test {
 protected:
  RunResult report(std::vector<std::string> args) {
    args.insert(args.begin(), ISOCHECK_REPORT);
    return run_command(args);
  }
  // Runs the report with a CSV and returns its rows.
  std::vector<Row> findings(std::vector<std::string> args, int status = 4) {
    args.push_back("--csv");
    args.push_back(csv_);
    const RunResult r = report(args);
    if (status >= 0) {
      EXPECT_EQ(r.status, status) << r.out << r.err;
    }
    return read_csv_rows(csv_);
  }

  std::string dir_ = fixture_folder("report");
  std::string base_ = dir_ + "/SET";
  std::string csv_ = dir_ + "/found.csv";
};

// Closed square rings about (45, 11), Z 100 outermost, one Z step a ring inwards.
std::vector<FixtureSegment> nested_rings(const std::vector<std::int32_t>& zs) {
  std::vector<FixtureSegment> out;
  for (std::size_t k = 0; k < zs.size(); ++k) {
    const float h = 0.8f - 0.15f * static_cast<float>(k);
    out.push_back({zs[k],
                   {{45 - h, 11 - h},
                    {45 - h, 11 + h},
                    {45 + h, 11 + h},
                    {45 + h, 11 - h},
                    {45 - h, 11 - h}}});
  }
  return out;
}

TEST_F(Report, OvershootDatasetShowsItsSwingAboveThePlateau) {
  ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", base_, "--profile", "overshoot"}).status, 0);
  const std::vector<Row> over = of_kind(findings({base_, "--overshoots"}), "overshoot");
  // The steps end near u = 0.516 of the area's width, the plateau begins at u = 0.67
  // (wobbling by 0.004): longitudes 10.361 and 10.469, at Z 300.
  int above = 0;
  for (const Row& r : over) {
    if (r.at("line") != "lat" || num(r, "z_a") != 300 || num(r, "z_b") != 300) continue;
    EXPECT_GT(num(r, "from_pos"), 10.358) << r.at("line_at");
    EXPECT_LT(num(r, "to_pos"), 10.472) << r.at("line_at");
    EXPECT_GT(num(r, "pos_a"), 10.358);
    EXPECT_LT(num(r, "pos_b"), 10.472);
    EXPECT_GT(num(r, "extreme"), 300 + 25);  // beyond the flat bracket and its tolerance
    EXPECT_NEAR(num(r, "size"), num(r, "extreme") - 325, 1e-3);
    EXPECT_NEAR(num(r, "lat"), num(r, "line_at"), 1e-6);
    ++above;
  }
  // Every row across the lines, from 45.0 to 45.5 at the view's scale, shows it.
  EXPECT_GT(above, 300);
  // A spline with no flexibility runs straight between the crossings: nothing to report.
  EXPECT_TRUE(of_kind(findings({base_, "--overshoots", "0"}, -1), "overshoot").empty());
  EXPECT_TRUE(of_kind(findings({base_, "--flex", "0", "--overshoots"}, -1), "overshoot").empty());
}

TEST_F(Report, MislabelledRingIsOneWrongLevel) {
  // The third ring should be 300: 200 then 500 is a jump, 500 then 400 is one interval;
  // its neighbours on both sides imply 300.
  write_dataset(base_, nested_rings({100, 200, 500, 400}));
  const std::vector<Row> rows = findings({base_});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("kind"), "wrong_level");
  EXPECT_EQ(rows[0].at("segment_a"), "3");
  EXPECT_EQ(rows[0].at("segment_b"), "");  // NULL, not 0
  EXPECT_EQ(num(rows[0], "z_a"), 500);
  EXPECT_EQ(num(rows[0], "z_b"), 300);
  EXPECT_GT(num(rows[0], "profiles"), 100);  // every row and column through both rings
  // The mark lies on the ring: a crossing of it with a profile line.
  const double h = 0.8 - 0.15 * 2;
  const double lat = num(rows[0], "lat"), lon = num(rows[0], "lon");
  EXPECT_TRUE(std::fabs(std::fabs(lat - 45) - h) < 1e-4 ||
              std::fabs(std::fabs(lon - 11) - h) < 1e-4)
      << lat << " " << lon;
}

TEST_F(Report, MissingRingIsOneLevelJump) {
  // 200 then 400 with nothing between: a contour is missing.
  write_dataset(base_, nested_rings({100, 200, 400, 500}));
  const std::string layer = dir_ + "/found.geojson";
  const std::vector<Row> rows = findings({base_, "--features", layer});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("kind"), "level_jump");
  EXPECT_EQ(rows[0].at("segment_a"), "2");
  EXPECT_EQ(rows[0].at("segment_b"), "3");
  EXPECT_EQ(num(rows[0], "size"), 200);
  EXPECT_GT(num(rows[0], "profiles"), 100);
  // In the features the jump is the piece of its profile line between the two crossings.
  GDALAllRegister();
  GDALDataset* ds = GDALDataset::Open(layer.c_str(), GDAL_OF_VECTOR);
  ASSERT_TRUE(ds);
  OGRLayer* l = ds->GetLayer(0);
  const std::unique_ptr<OGRFeature> f(l->GetNextFeature());
  ASSERT_TRUE(f);
  const OGRGeometry* g = f->GetGeometryRef();
  ASSERT_EQ(wkbFlatten(g->getGeometryType()), wkbLineString);
  const OGRLineString* line = g->toLineString();
  ASSERT_EQ(line->getNumPoints(), 2);
  const bool on_lat = rows[0].at("line") == "lat";
  const double at = num(rows[0], "line_at");
  EXPECT_NEAR(on_lat ? line->getY(0) : line->getX(0), at, 1e-6);
  EXPECT_NEAR(on_lat ? line->getY(1) : line->getX(1), at, 1e-6);
  EXPECT_NEAR(on_lat ? line->getX(0) : line->getY(0), num(rows[0], "from_pos"), 1e-6);
  EXPECT_NEAR(on_lat ? line->getX(1) : line->getY(1), num(rows[0], "to_pos"), 1e-6);
  GDALClose(ds);
}

TEST_F(Report, EndsOfSparseLinesAreNotInTheOpen) {
  // Lines far apart: no end has contours on every side, nor a partner across a gap.
  write_dataset(base_, {
                           // Along the west edge, and across from the north to the south edge.
                           {100, {{44.0f, 10.0f}, {46.0f, 10.0f}}},
                           {100, {{46.0f, 10.5f}, {45.0f, 11.0f}, {44.0f, 12.0f}}},
                           // A ring in two segments that meet end to end.
                           {150, {{44.6f, 10.3f}, {44.9f, 10.6f}, {44.6f, 10.9f}}},
                           {150, {{44.6f, 10.9f}, {44.3f, 10.6f}, {44.6f, 10.3f}}},
                           // From the east edge inwards, cut off inside the box.
                           {200, {{45.5f, 12.0f}, {45.6f, 11.6f}, {45.3f, 11.5f}}},
                       });
  EXPECT_TRUE(of_kind(findings({base_}), "open_end").empty());
  // A round ring in two segments, cut open where they met: one open end, its partner
  // the other end of the gap.
  std::vector<FixtureSegment> ring{{150, {}}, {150, {}}};
  for (int i = 0; i <= 36; ++i) {
    const double a = 2 * 3.14159265358979 * i / 36;
    const std::pair<float, float> p{static_cast<float>(45.0 + 0.3 * std::sin(a)),
                                    static_cast<float>(11.0 + 0.42 * std::cos(a))};
    if (i <= 18) ring[0].points.push_back(p);
    if (i >= 20) ring[1].points.push_back(p);  // the edge from 18 to 20 is the gap
  }
  // Lines along the north and south edges, so that the ring lies inside the dataset's box.
  ring.push_back({100, {{44.0f, 10.0f}, {44.0f, 12.0f}}});
  ring.push_back({100, {{46.0f, 10.0f}, {46.0f, 12.0f}}});
  write_dataset(base_, ring);
  const std::vector<Row> ends = of_kind(findings({base_}), "open_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].at("segment_b"), ends[0].at("segment_a") == "1" ? "2" : "1");
  EXPECT_GT(num(ends[0], "size"), 0.5);
  // A join tolerance wider than the gap joins it.
  EXPECT_TRUE(findings({base_, "--join-tol", "40"}, 0).empty());
}

TEST_F(Report, CrossingLinesOfDifferentZ) {
  write_dataset(base_, {{100, {{44.0f, 10.0f}, {46.0f, 12.0f}}},
                        {200, {{44.0f, 12.0f}, {46.0f, 10.0f}}},
                        {100, {{44.0f, 10.5f}, {46.0f, 12.0f}}}});  // touches the first
  const std::vector<Row> rows = findings({base_});
  const std::vector<Row> cross = of_kind(rows, "crossing");
  ASSERT_EQ(cross.size(), 2u);
  EXPECT_EQ(cross[0].at("segment_a"), "1");
  EXPECT_EQ(cross[0].at("segment_b"), "2");
  EXPECT_NEAR(num(cross[0], "lat"), 45.0, 1e-6);
  EXPECT_NEAR(num(cross[0], "lon"), 11.0, 1e-6);
  EXPECT_EQ(cross[1].at("segment_a"), "2");
  EXPECT_EQ(cross[1].at("segment_b"), "3");
  EXPECT_TRUE(of_kind(rows, "open_end").empty()) << "the ends lie on the box's edge";
  EXPECT_TRUE(of_kind(rows, "level_jump").empty());
  // Two lines of one level that meet are a duplicate, not a crossing; --kinds picks.
  write_dataset(base_,
                {{100, {{44.0f, 10.0f}, {46.0f, 12.0f}}}, {100, {{44.0f, 12.0f}, {46.0f, 10.0f}}}});
  const std::vector<Row> same = findings({base_});
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].at("kind"), "duplicate");
  EXPECT_TRUE(findings({base_, "--kinds", "crossing,open_end"}, 0).empty());
}

TEST_F(Report, BoxAndEveryChooseTheView) {
  write_dataset(base_,
                {{100, {{44.0f, 10.0f}, {46.0f, 12.0f}}}, {200, {{44.0f, 12.0f}, {46.0f, 10.0f}}}});
  // A view away from the crossing: nothing to report.
  const RunResult quiet = report({base_, "--box", "44.1", "10.1", "44.5", "10.5"});
  EXPECT_EQ(quiet.status, 0) << quiet.out << quiet.err;
  EXPECT_NE(quiet.out.find("crossing           0"), std::string::npos) << quiet.out;
  EXPECT_EQ(of_kind(findings({base_, "--box", "44.8", "10.8", "45.2", "11.2"}), "crossing").size(),
            1u);

  const RunResult every = report({base_, "--every", "3", "--size", "320x200"});
  EXPECT_NE(every.out.find("view 320x200, 67 latitude and 107 longitude profiles"),
            std::string::npos)
      << every.out;
}

TEST_F(Report, BoxClipsFindingsAndCutsEachDistinctLineOnce) {
  // The missing ring's jumps all round it; the box takes a piece of its west side, the
  // screen around the box more (the frame keeps its aspect).
  write_dataset(base_, nested_rings({100, 200, 400, 500}));
  const std::vector<Row> rows = findings({base_, "--box", "44.9", "10.3", "45.1", "10.6"});
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) {
    EXPECT_GE(num(r, "lat"), 44.9);
    EXPECT_LE(num(r, "lat"), 45.1);
    EXPECT_GE(num(r, "lon"), 10.3);
    EXPECT_LE(num(r, "lon"), 10.6);
  }
  // A box a few float steps tall: the rows round to a handful of latitudes, each cut once.
  const RunResult thin = report({base_, "--box", "45.0", "10.3", "45.00001", "10.30001"});
  const auto at = thin.out.find(" latitude and ");
  ASSERT_NE(at, std::string::npos) << thin.out;
  const int lats = std::stoi(thin.out.substr(thin.out.rfind(' ', at - 1) + 1));
  EXPECT_GE(lats, 1);
  EXPECT_LT(lats, 480);
}

TEST_F(Report, EveryKthLineIsTheSameCut) {
  ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", base_, "--profile", "overshoot"}).status, 0);
  auto lat_lines = [](const std::vector<Row>& rows) {
    std::map<std::string, std::string> by_line;  // line_at -> from
    for (const Row& r : of_kind(rows, "overshoot")) {
      if (r.at("line") == "lat") by_line[r.at("line_at") + " " + r.at("from_pos")] = r.at("to_pos");
    }
    return by_line;
  };
  const auto all = lat_lines(findings({base_, "--overshoots"}));
  const auto some = lat_lines(findings({base_, "--every", "4", "--overshoots"}));
  ASSERT_FALSE(some.empty());
  EXPECT_LT(some.size() * 3, all.size());
  for (const auto& [key, to] : some) {
    ASSERT_TRUE(all.count(key)) << key;
    EXPECT_EQ(all.at(key), to);
  }
}

TEST_F(Report, OutputsAndStatuses) {
  write_dataset(base_,
                {{100, {{44.0f, 10.0f}, {46.0f, 12.0f}}}, {200, {{44.0f, 12.0f}, {46.0f, 10.0f}}}});
  const std::string png = dir_ + "/map.png", gpkg = dir_ + "/found.gpkg";
  const RunResult r = report({base_ + ".atr", "--png", png, "--gpkg", gpkg, "--exit-zero"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("crossing           1"), std::string::npos) << r.out;
  const IndexedImage image = read_indexed_png(png);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  // The map in the program's colours, the crossing marked white at the screen's middle
  // (the dataset's middle), the legend in the corner.
  EXPECT_EQ(image.at(600, 470), 15);
  EXPECT_EQ(image.at(3, 3), 0);
  int near = 0, elsewhere = 0;
  for (int y = 80; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y) != 4) continue;
      (std::abs(x - 320) <= 6 && std::abs(y - 240) <= 6 ? near : elsewhere) += 1;
    }
  }
  EXPECT_GE(near, 30);
  EXPECT_EQ(elsewhere, 0);
  const std::vector<std::uint8_t> layer = read_bytes(gpkg);
  ASSERT_GT(layer.size(), 16u);
  EXPECT_EQ(std::string(layer.begin(), layer.begin() + 15), "SQLite format 3");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;  // on stdout for 0, on stderr for failures
  } cases[] = {
      {"help", {"--help"}, 0, "Usage: isocheck-report"},
      {"version", {"--version"}, 0, "isocheck-report 0."},
      {"no dataset", {}, 2, "no dataset named"},
      {"unknown option", {base_, "--colour"}, 2, "unknown option '--colour'"},
      {"unknown kind", {base_, "--kinds", "open_end,gap"}, 2, "'gap' is not a kind"},
      {"flex out of range", {base_, "--overshoots", "1.5"}, 2, "FLEX lies outside 0..1"},
      {"size not a screen", {base_, "--size", "700x500"}, 2, "not one of the program's screens"},
      {"every zero", {base_, "--every", "0"}, 2, "--every needs"},
      {"box short", {base_, "--box", "1", "2", "3"}, 2, "--box needs"},
      {"flex above 1", {base_, "--flex", "2"}, 2, "--flex needs a number from 0 to 1\n"},
      {"flex missing", {base_, "--flex"}, 2, "--flex needs a number from 0 to 1\n"},
      {"no such dataset", {dir_ + "/NONE"}, 1, "isocheck-report: Could not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult x = report(c.args);
    EXPECT_EQ(x.status, c.status);
    EXPECT_NE((c.status == 0 ? x.out : x.err).find(c.says), std::string::npos) << x.out << x.err;
  }
}

TEST_F(Report, GeoPackageHoldsEveryFindingAsAPointWithItsAttributes) {
  // The mislabelled rings, and a line of Z 700 across the outer ring, south to north.
  std::vector<FixtureSegment> segments = nested_rings({100, 200, 500, 400});
  segments.push_back({700, {{44.0f, 10.3f}, {46.0f, 10.3f}}});
  write_dataset(base_, segments);
  const std::string gpkg = dir_ + "/found.gpkg";
  const std::vector<Row> rows = findings({base_, "--features", gpkg});
  ASSERT_EQ(of_kind(rows, "crossing").size(), 2u);
  ASSERT_FALSE(of_kind(rows, "wrong_level").empty());

  GDALAllRegister();
  struct Closer {
    void operator()(GDALDataset* ds) const { GDALClose(ds); }
  };
  const std::unique_ptr<GDALDataset, Closer> ds(GDALDataset::Open(gpkg.c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(ds);
  EXPECT_STREQ(ds->GetDriver()->GetDescription(), "GPKG");
  OGRLayer* layer = ds->GetLayerByName("findings");
  ASSERT_TRUE(layer);
  ASSERT_TRUE(layer->GetSpatialRef());
  EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "4326");
  ASSERT_EQ(layer->GetFeatureCount(), static_cast<GIntBig>(rows.size()));
  // Feature by feature the CSV's rows, in their order; its values are floats.
  const auto real = [](const OGRFeature& f, const char* name) {
    return static_cast<float>(f.GetFieldAsDouble(name));
  };
  int crossings = 0;
  layer->ResetReading();
  for (const Row& r : rows) {
    const std::unique_ptr<OGRFeature> f(layer->GetNextFeature());
    ASSERT_TRUE(f);
    const OGRPoint* at = f->GetGeometryRef()->toPoint();
    EXPECT_STREQ(f->GetFieldAsString("kind"), r.at("kind").c_str());
    EXPECT_NEAR(at->getY(), num(r, "lat"), 1e-7);
    EXPECT_NEAR(at->getX(), num(r, "lon"), 1e-7);
    EXPECT_EQ(f->GetFieldAsInteger64("segment_a"), std::stoll(r.at("segment_a")));
    EXPECT_EQ(real(*f, "z_a"), static_cast<float>(num(r, "z_a")));
    if (!r.at("size").empty()) {
      EXPECT_EQ(real(*f, "size"), static_cast<float>(num(r, "size")));
    }
    EXPECT_STREQ(f->GetFieldAsString("line"), r.at("line").c_str());
    // An empty cell is a NULL field.
    for (const char* name : {"segment_b", "z_b", "size", "line", "profiles", "pos_a"})
      EXPECT_EQ(f->IsFieldNull(f->GetFieldIndex(name)) != 0, r.at(name).empty()) << name;
    if (r.at("kind") == "wrong_level") {
      EXPECT_EQ(real(*f, "z_b"), static_cast<float>(num(r, "z_b")));
      EXPECT_EQ(real(*f, "line_at"), static_cast<float>(num(r, "line_at")));
      EXPECT_EQ(f->GetFieldAsInteger64("profiles"), std::stoll(r.at("profiles")));
      EXPECT_EQ(real(*f, "from_pos"), static_cast<float>(num(r, "from_pos")));
      EXPECT_EQ(real(*f, "to_pos"), static_cast<float>(num(r, "to_pos")));
    }
    if (r.at("kind") != "crossing") continue;
    // The line meets the outer ring's south side, then its north side.
    EXPECT_EQ(f->GetFieldAsInteger64("segment_a"), 1);
    EXPECT_EQ(f->GetFieldAsInteger64("segment_b"), 5);
    EXPECT_EQ(f->GetFieldAsDouble("z_a"), 100);
    EXPECT_EQ(f->GetFieldAsDouble("z_b"), 700);
    EXPECT_EQ(at->getX(), static_cast<double>(10.3f));
    EXPECT_EQ(at->getY(), static_cast<double>(crossings == 0 ? 44.2f : 45.8f));
    ++crossings;
  }
  EXPECT_FALSE(std::unique_ptr<OGRFeature>(layer->GetNextFeature()));
}

TEST_F(Report, MoreCrossingsOnALineThanTheProgramTakesAreAllReported) {
  // A zigzag across latitude 45 with 6000 edges: more than a profile's 5000 crossings.
  FixtureSegment zigzag{100, {}};
  for (int k = 0; k <= 6000; ++k)
    zigzag.points.emplace_back(k % 2 ? 45.1f : 44.9f, 10.0f + 2.0f * static_cast<float>(k) / 6000);
  write_dataset(
      base_,
      {zigzag, {200, {{44.0f, 10.0f}, {44.0f, 12.0f}}}, {300, {{46.0f, 10.0f}, {46.0f, 12.0f}}}});
  const RunResult r = report({base_});
  EXPECT_NE(r.status, 1) << r.out;
  EXPECT_EQ(r.out.find("Too many hits"), std::string::npos);
  EXPECT_NE(r.out.find("isocheck-report: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not fitted"), std::string::npos) << r.out;
}

TEST_F(Report, DamagedPointFileFailsWithTheReadersMessage) {
  FixtureDamage damage;
  damage.bin_size = 40;
  write_dataset(base_, nested_rings({100, 200, 300}), damage);
  const RunResult r = report({base_, "--csv", csv_});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("isocheck-report: Point file '", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(csv_));
}

// Two damaged records: one whose box reaches no profile, which only the segments' checks
// read, and a later one across the profiles. The profiles are cut first, so theirs is the
// damage told.
// Every step runs on as many threads as the cores allow (the profiles beside the
// contour meetings): the findings are the same bytes on one core as on all of them.
TEST_F(Report, SameFindingsOnOneCoreAsOnAll) {
  ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", base_, "--segment-points", "32767",
                         "--seed", "4", "--points", "400000"})
                .status,
            0);
  // Every third contour three intervals off its level: jumps and wrong levels.
  std::vector<std::uint8_t> atr = read_bytes(base_ + ".atr");
  for (std::size_t at = 0; at + 4 <= atr.size(); at += 3 * 4) {
    std::int32_t z = 0;
    std::memcpy(&z, atr.data() + at, 4);
    z += 75;
    std::memcpy(atr.data() + at, &z, 4);
  }
  write_bytes(base_ + ".atr", atr);
  const RunResult all = report({base_, "--overshoots", "--csv", dir_ + "/all.csv"});
  ASSERT_EQ(all.status, 4) << all.err;
  const RunResult one = run_command({"taskset", "-c", "0", ISOCHECK_REPORT, base_,
                                     "--overshoots", "--csv", dir_ + "/one.csv"});
  ASSERT_EQ(one.status, 4) << one.err;
  EXPECT_EQ(one.out, all.out);
  EXPECT_EQ(one.err, all.err);
  EXPECT_TRUE(read_bytes(dir_ + "/one.csv") == read_bytes(dir_ + "/all.csv"));
  const std::vector<Row> rows = read_csv_rows(dir_ + "/all.csv");
  for (const char* kind : {"level_jump", "wrong_level", "overshoot"})
    EXPECT_FALSE(of_kind(rows, kind).empty()) << kind;
}

TEST_F(Report, TheProfilesDamageIsToldBeforeTheSegmentsDamage) {
  std::vector<FixtureSegment> segments;
  for (int j = 0; j < 10; ++j) {
    const float lat = 45.0f + 0.08f * static_cast<float>(j);
    segments.push_back({100 + 10 * j, {{lat, 10.0f}, {lat + 0.05f, 10.5f}, {lat, 11.0f}}});
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FixtureDamage damage;
  damage.point_counts = {{2, 30000}, {6, 30000}};
  damage.boxes[2] = {nan, nan, nan, nan};
  write_dataset(base_, segments, damage);
  const RunResult r = report({base_, "--csv", csv_});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "isocheck-report: Point file '" + base_ +
                       ".bin' is damaged: segment 7 runs past the end of the file.\n");
  EXPECT_FALSE(fs::exists(csv_));
}

}  // namespace
