// isocheck-report on a clean hill and on copies of it with one digitising fault each: the
// clean contours give nothing and status 0, each fault is found at its place as its own
// kind; contours that end on a tilted edge or around a hole of nodata end where the data
// end, with the outline kept by the import or judged from the contours alone.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/json_value.h"
#include "dataset/site_sidecar.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/csv_rows.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

using Row = CsvRow;

constexpr double LAT0 = 45, LON0 = 11;
constexpr int RINGS = 10, RING_POINTS = 360;
const double COS0 = std::cos(LAT0 * std::numbers::pi / 180);

// Ring k of the hill: a circle on the map of radius 0.25 - 0.022 k degrees of latitude,
// level 100 (k + 1), its points from angle 0 round, the last the first again.
std::vector<std::pair<float, float>> ring(int k, double grow = 0) {
  std::vector<std::pair<float, float>> pts;
  const double r = 0.25 - 0.022 * k + grow;
  for (int i = 0; i <= RING_POINTS; ++i) {
    const double a = 2 * std::numbers::pi * (i % RING_POINTS) / RING_POINTS;
    pts.emplace_back(static_cast<float>(LAT0 + r * std::sin(a)),
                     static_cast<float>(LON0 + r * std::cos(a) / COS0));
  }
  return pts;
}

std::vector<FixtureSegment> hill() {
  std::vector<FixtureSegment> s;
  for (int k = 0; k < RINGS; ++k) s.push_back({100 * (k + 1), ring(k)});
  return s;
}

class ReportFaults : public ::testing::Test {
 protected:
  // The report's rows and its status.
  std::vector<Row> run(const std::vector<FixtureSegment>& segments, int status,
                       std::vector<std::string> more = {}) {
    write_dataset(base_, segments);
    return run_on(base_, status, more);
  }
  std::vector<Row> run_on(const std::string& base, int status, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {ISOCHECK_REPORT, base, "--csv", csv_};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult r = run_command(args);
    EXPECT_EQ(r.status, status) << r.out << r.err;
    return read_csv_rows(csv_);
  }
  std::string dir_ = fixture_folder("report_faults");
  std::string base_ = dir_ + "/HILL";
  std::string csv_ = dir_ + "/found.csv";
};

// Degrees of latitude per pixel of the hill's 640x480 view (the frame's scale).
double pixel() {
  return 0.5 * 1.05 / 480;
}

double px_between(const Row& r, double lat, double lon) {
  return std::hypot(std::stod(r.at("lat")) - lat, (std::stod(r.at("lon")) - lon) * COS0) / pixel();
}

TEST_F(ReportFaults, CleanHillGivesNothing) {
  const RunResult r = [&] {
    write_dataset(base_, hill());
    return run_command({ISOCHECK_REPORT, base_, "--csv", csv_});
  }();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(read_csv_rows(csv_).empty());
  // The display spline's overshoots are there only when asked for, and then they count.
  EXPECT_FALSE(run_on(base_, 4, {"--overshoots"}).empty());
  EXPECT_TRUE(run_on(base_, 0, {"--overshoots", "0"}).empty());
}

TEST_F(ReportFaults, EachPlantedFaultIsFoundAtItsPlace) {
  const auto at = [](int k, int i) { return ring(k)[static_cast<std::size_t>(i)]; };
  struct Case {
    const char* kind;
    std::vector<FixtureSegment> segments;
    std::pair<float, float> place;  // lat, lon
    const char* segment_a;
  };
  std::vector<Case> cases;
  {  // Ring 5 (level 600) labelled 800: its neighbours imply 600.
    auto s = hill();
    s[5].z = 800;
    cases.push_back({"wrong_level", s, at(5, 90), "6"});
  }
  {  // Four edges cut out of ring 5: one open end, with the other across the gap.
    auto s = hill();
    auto& p = s[5].points;
    std::vector<std::pair<float, float>> rest(p.begin() + 93, p.end());
    rest.insert(rest.end(), p.begin() + 1, p.begin() + 90);
    p = rest;
    cases.push_back({"open_end", s, at(5, 91), "6"});
  }
  {  // Ring 5 pushed out across ring 4 over a quarter of its course.
    auto s = hill();
    const auto out = ring(5, 0.04);
    for (int i = 45; i <= 135; ++i)
      s[5].points[static_cast<std::size_t>(i)] = out[static_cast<std::size_t>(i)];
    cases.push_back({"crossing", s, at(4, 45), "5"});
  }
  {  // A vertex 0.02 degrees out of ring 5, between its points 200 and 201.
    auto s = hill();
    const auto tip = ring(5, 0.02)[200];
    s[5].points.insert(s[5].points.begin() + 201, tip);
    cases.push_back({"spike", s, tip, "6"});
  }
  {  // Twenty points of ring 5 again, shifted a pixel and a half east.
    auto s = hill();
    FixtureSegment copy{600, {}};
    for (int i = 300; i < 320; ++i) {
      auto p = at(5, i);
      p.second += static_cast<float>(1.5 * pixel() / COS0);
      copy.points.push_back(p);
    }
    s.push_back(copy);
    cases.push_back({"duplicate", s, at(5, 300), nullptr});
  }
  {  // Ring 5 gone: 500 beside 700.
    auto s = hill();
    s.erase(s.begin() + 5);
    cases.push_back({"level_jump", s, {}, nullptr});
  }
  {  // A loop tied into ring 5 at its point 10: out and back across its own course.
    auto s = hill();
    const auto c = at(5, 10), n = at(5, 11);
    const float dy = n.first - c.first, dx = n.second - c.second;
    std::vector<std::pair<float, float>> loop = {
        {c.first + 4 * dy, c.second + 4 * dx},
        {c.first + 2 * dy + 3 * dx * static_cast<float>(COS0),
         c.second + 2 * dx - 3 * dy / static_cast<float>(COS0)},
        {c.first + 2 * dy - 2 * dx * static_cast<float>(COS0),
         c.second + 2 * dx + 2 * dy / static_cast<float>(COS0)}};
    s[5].points.insert(s[5].points.begin() + 11, loop.begin(), loop.end());
    cases.push_back({"self_intersection", s, c, "6"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::vector<Row> rows = run(c.segments, 4);
    ASSERT_FALSE(rows.empty());
    for (const Row& r : rows) EXPECT_EQ(r.at("kind"), c.kind) << r.at("lat") << " " << r.at("lon");
    // The finding nearest the place.
    const Row* nearest = &rows.front();
    for (const Row& x : rows) {
      if (px_between(x, c.place.first, c.place.second) <
          px_between(*nearest, c.place.first, c.place.second))
        nearest = &x;
    }
    const Row& r = *nearest;
    if (c.segment_a != nullptr) {
      EXPECT_EQ(r.at("segment_a"), c.segment_a);
    }
    if (std::string(c.kind) == "level_jump") {
      // Between rings 4 and 5 (now the sixth ring, level 700).
      EXPECT_EQ(r.at("z_a") == "500" ? r.at("z_b") : r.at("z_a"), "700");
      EXPECT_EQ(r.at("size"), "200");
      continue;
    }
    EXPECT_LT(px_between(r, c.place.first, c.place.second), 5.0);
    if (std::string(c.kind) == "wrong_level") {
      EXPECT_EQ(r.at("z_a"), "800");
      EXPECT_EQ(r.at("z_b"), "600");  // the level its neighbours imply
      EXPECT_EQ(rows.size(), 1u);     // one finding for the fault, not one per jump
    }
    if (std::string(c.kind) == "open_end") {
      ASSERT_EQ(rows.size(), 1u);  // the gap once, from one end to the other
      // One end of the gap, its partner the other.
      const auto a = at(5, 89), b = at(5, 93);
      const bool at_a = px_between(r, a.first, a.second) < 0.1;
      EXPECT_TRUE(at_a || px_between(r, b.first, b.second) < 0.1);
      const auto other = at_a ? b : a;
      EXPECT_NEAR(std::stod(r.at("partner_lat")), other.first, 1e-6);
      EXPECT_NEAR(std::stod(r.at("partner_lon")), other.second, 1e-6);
      EXPECT_NEAR(std::stod(r.at("size")), px_between(r, other.first, other.second), 0.05);
      EXPECT_EQ(r.at("segment_b"), "6");  // the ring cut open is one segment
    }
    if (std::string(c.kind) == "spike") {
      EXPECT_GT(std::stod(r.at("size")), 15.0);
    }
  }
}

// The hill with a fault of the line's shape in ring 5: a spike, or a loop.
std::vector<std::vector<FixtureSegment>> shape_faults() {
  std::vector<std::vector<FixtureSegment>> faults;
  {  // the spike of the test above
    auto s = hill();
    s[5].points.insert(s[5].points.begin() + 201, ring(5, 0.02)[200]);
    faults.push_back(s);
  }
  {  // a loop out and back across the ring's course
    auto s = hill();
    const auto c = ring(5)[10], n = ring(5)[11];
    const float dy = n.first - c.first, dx = n.second - c.second;
    s[5].points.insert(s[5].points.begin() + 11,
                       {{c.first + 4 * dy, c.second + 4 * dx},
                        {c.first + 2 * dy + 3 * dx * static_cast<float>(COS0),
                         c.second + 2 * dx - 3 * dy / static_cast<float>(COS0)},
                        {c.first + 2 * dy - 2 * dx * static_cast<float>(COS0),
                         c.second + 2 * dx + 2 * dy / static_cast<float>(COS0)}});
    faults.push_back(s);
  }
  return faults;
}

// A point given twice in a row is no edge: a spike or a loop is found the same, at the same
// place, when some of the line's points (the fault's own among them, its first and its
// last) come twice.
TEST_F(ReportFaults, PointsGivenTwiceInARowChangeNoShapeFinding) {
  const std::vector<std::string> kinds = {"--kinds", "spike,self_intersection"};
  for (const std::vector<FixtureSegment>& once : shape_faults()) {
    const std::vector<Row> want = run(once, 4, kinds);
    ASSERT_FALSE(want.empty());
    std::vector<FixtureSegment> twice = once;
    auto& p = twice[5].points;
    for (std::size_t i = p.size(); i-- > 0;) {
      if (i % 3 == 0 || (i >= 8 && i <= 16) || (i >= 198 && i <= 204)) p.insert(p.begin() + i, p[i]);
    }
    p.insert(p.begin() + 1, p.front());
    p.push_back(p.back());
    EXPECT_EQ(run(twice, 4, kinds), want);
  }
}

// The ends are judged from the lines with every point as given: points given again, in
// pairs, threes or a run longer than the walk reads at once, change no open end and no
// duplicate, nor its partner or size. (Not the two points at each end: those give the
// way the line heads as it stops.)
TEST_F(ReportFaults, PointsGivenAgainChangeNoEndFinding) {
  const std::vector<std::string> kinds = {"--kinds", "open_end,duplicate"};
  std::vector<std::vector<FixtureSegment>> faults;
  {  // the gap of four edges cut out of ring 5
    auto s = hill();
    auto& p = s[5].points;
    std::vector<std::pair<float, float>> rest(p.begin() + 93, p.end());
    rest.insert(rest.end(), p.begin() + 1, p.begin() + 90);
    p = rest;
    faults.push_back(s);
  }
  {  // twenty points of ring 5 again, a pixel and a half east
    auto s = hill();
    FixtureSegment copy{600, {}};
    for (int i = 300; i < 320; ++i) {
      auto q = ring(5)[static_cast<std::size_t>(i)];
      q.second += static_cast<float>(1.5 * pixel() / COS0);
      copy.points.push_back(q);
    }
    s.push_back(copy);
    faults.push_back(s);
  }
  const struct {
    const char* name;
    int every, more;  // every such point comes this many more times
    std::size_t run_at;  // and the point here 600 more times
  } patterns[] = {{"twice", 1, 1, 0}, {"thrice, every third", 3, 2, 0},
                  {"every fifth twice", 5, 1, 0}, {"a long run", 1000, 0, 7}};
  for (const std::vector<FixtureSegment>& once : faults) {
    const std::vector<Row> want = run(once, 4, kinds);
    ASSERT_FALSE(want.empty());
    for (const auto& pattern : patterns) {
      SCOPED_TRACE(pattern.name);
      std::vector<FixtureSegment> again = once;
      for (FixtureSegment& segment : again) {
        std::vector<std::pair<float, float>> points;
        const std::size_t n = segment.points.size();
        for (std::size_t i = 0; i < n; ++i) {
          const bool inner = i >= 2 && i + 2 < n;
          const int copies =
              1 + (inner && i % static_cast<std::size_t>(pattern.every) == 0 ? pattern.more : 0) +
              (inner && i == pattern.run_at ? 600 : 0);
          points.insert(points.end(), static_cast<std::size_t>(copies), segment.points[i]);
        }
        segment.points = points;
      }
      EXPECT_EQ(run(again, 4, kinds), want);
    }
  }
}

// A point whose latitude or longitude is not a number is left out of its line: the spike
// or the loop is found the same with such points among the line's, beside the fault and
// between a point and itself again.
TEST_F(ReportFaults, PointsNotANumberChangeNoShapeFinding) {
  const std::vector<std::string> kinds = {"--kinds", "spike,self_intersection"};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const std::vector<FixtureSegment>& clean : shape_faults()) {
    const std::vector<Row> want = run(clean, 4, kinds);
    ASSERT_FALSE(want.empty());
    std::vector<FixtureSegment> holed = clean;
    auto& p = holed[5].points;
    for (std::size_t i = p.size() - 1; i-- > 1;) {
      if (i % 7 == 0 || (i >= 9 && i <= 14) || (i >= 199 && i <= 203))
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(i),
                 {i % 2 ? nan : p[i].first, i % 2 ? p[i].second : nan});
      if (i % 11 == 0) {  // the point again after a point not a number
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(i), p[i]);
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(i) + 1, {nan, nan});
      }
    }
    EXPECT_EQ(run(holed, 4, kinds), want);
  }
}

// Parallel contours of a plane sloping east, 20 m apart, inside a square turned by 30
// degrees on the map, with a round hole of nodata in the middle: every line ends on the
// turned edge or on the hole's rim.
struct TiltedField {
  std::vector<FixtureSegment> segments;
  std::vector<std::vector<std::pair<double, double>>> rings;  // lon, lat
};

TiltedField tilted_field() {
  const double turn = std::numbers::pi / 6, half = 0.2, hole = 0.05;
  // Map coordinates u (east, degrees of latitude) and v (north) about the centre.
  const auto inside = [&](double u, double v) {
    const double a = u * std::cos(turn) + v * std::sin(turn);
    const double b = -u * std::sin(turn) + v * std::cos(turn);
    return std::fabs(a) <= half && std::fabs(b) <= half && std::hypot(u, v) >= hole;
  };
  const auto lat_lon = [](double u, double v) {
    return std::pair{static_cast<float>(LAT0 + v), static_cast<float>(LON0 + u / COS0)};
  };
  TiltedField f;
  for (int k = -13; k <= 13; ++k) {
    const double u = 0.02 * k;
    FixtureSegment line{1000 + 20 * k, {}};
    for (int i = -400; i <= 400; ++i) {
      const double v = 0.3 * i / 400;
      if (inside(u, v)) {
        line.points.push_back(lat_lon(u, v));
      } else if (line.points.size() >= 2) {
        f.segments.push_back(line);
        line.points.clear();
      } else {
        line.points.clear();
      }
    }
    if (line.points.size() >= 2) f.segments.push_back(line);
  }
  std::vector<std::pair<double, double>> square, round;
  for (int c = 0; c <= 4; ++c) {
    const double a = half * (c % 4 == 0 || c % 4 == 3 ? -1 : 1), b = half * (c % 4 < 2 ? -1 : 1);
    const double u = a * std::cos(turn) - b * std::sin(turn),
                 v = a * std::sin(turn) + b * std::cos(turn);
    square.emplace_back(LON0 + u / COS0, LAT0 + v);
  }
  for (int i = 0; i <= 64; ++i) {
    const double a = 2 * std::numbers::pi * (i % 64) / 64;
    round.emplace_back(LON0 + hole * std::cos(a) / COS0, LAT0 + hole * std::sin(a));
  }
  f.rings = {square, round};
  return f;
}

TEST_F(ReportFaults, TiltedEdgeAndHoleEndNoContourInTheOpen) {
  const TiltedField f = tilted_field();
  ASSERT_GT(f.segments.size(), 30u);
  // From the contours alone: where several levels stop together, the data stop.
  EXPECT_TRUE(run(f.segments, 0).empty());
  // With the outline the import keeps, the same; and a line cut short of the edge, with
  // its neighbours going on, is an open end still.
  SiteSidecar sidecar;
  JsonValue::Array rings;
  for (const auto& r : f.rings) {
    JsonValue::Array pts;
    for (const auto& [lon, lat] : r) pts.push_back(JsonValue::Array{lon, lat});
    rings.push_back(std::move(pts));
  }
  sidecar.json().set("outline", std::move(rings));
  write_sidecar(base_, sidecar);
  EXPECT_TRUE(run_on(base_, 0).empty());
  std::vector<FixtureSegment> cut = f.segments;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    if (cut[i].points.size() > cut[longest].points.size()) longest = i;
  }
  auto& pts = cut[longest].points;
  const auto end = pts[pts.size() - 30];
  pts.resize(pts.size() - 29);
  write_dataset(base_, cut);
  write_sidecar(base_, sidecar);
  const std::vector<Row> rows = run_on(base_, 4);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("kind"), "open_end");
  EXPECT_LT(px_between(rows[0], end.first, end.second), 0.5);
}

TEST_F(ReportFaults, ImportKeepsTheRastersOutlineAndTheSourceFeatures) {
  // A 40 x 40 raster of 0.01 degree pixels with a nodata square in its middle, and two
  // contour lines as GeoJSON, one of them across the hole.
  GDALAllRegister();
  const std::string tif = dir_ + "/dem.tif";
  {
    GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        tif.c_str(), 40, 40, 1, GDT_Float32, nullptr);
    double gt[6] = {10.0, 0.01, 0, 46.0, 0, -0.01};
    ds->SetGeoTransform(gt);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    ds->SetSpatialRef(&srs);
    GDALRasterBand* band = ds->GetRasterBand(1);
    band->SetNoDataValue(-9999);
    std::vector<float> v(1600, 5.0f);
    for (int y = 15; y < 25; ++y) {
      for (int x = 15; x < 25; ++x) v[static_cast<std::size_t>(y * 40 + x)] = -9999.0f;
    }
    ASSERT_EQ(band->RasterIO(GF_Write, 0, 0, 40, 40, v.data(), 40, 40, GDT_Float32, 0, 0), CE_None);
    GDALClose(ds);
  }
  const std::string lines = dir_ + "/lines.geojson";
  std::ofstream(lines) << R"({"type":"FeatureCollection","features":[
{"type":"Feature","id":7,"properties":{"elev":100},"geometry":{"type":"LineString","coordinates":[[10.0,45.8],[10.4,45.8]]}},
{"type":"Feature","id":9,"properties":{"elev":120},"geometry":{"type":"LineString","coordinates":[[10.0,45.75],[10.4,45.75]]}}]})";
  const RunResult r =
      run_command({ISOCHECK_IMPORT, "-q", "--overwrite", "--outline", tif, lines, base_});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto sidecar = read_sidecar(base_);
  ASSERT_TRUE(sidecar);
  const JsonValue* outline = sidecar->json().find("outline");
  ASSERT_TRUE(outline && outline->array());
  // The raster's edge and the hole's: two rings, each through its corners.
  ASSERT_EQ(outline->array()->size(), 2u);
  double lo_lon = 1e9, hi_lon = -1e9, lo_lat = 1e9, hi_lat = -1e9;
  for (const JsonValue& p : *(*outline->array())[1].array()) {
    const double lon = *(*p.array())[0].number(), lat = *(*p.array())[1].number();
    lo_lon = std::min(lo_lon, lon);
    hi_lon = std::max(hi_lon, lon);
    lo_lat = std::min(lo_lat, lat);
    hi_lat = std::max(hi_lat, lat);
  }
  EXPECT_NEAR(lo_lon, 10.15, 1e-9);
  EXPECT_NEAR(hi_lon, 10.25, 1e-9);
  EXPECT_NEAR(lo_lat, 45.75, 1e-9);
  EXPECT_NEAR(hi_lat, 45.85, 1e-9);
  EXPECT_NEAR(sidecar->number("outline_cell", 0), 0.01, 1e-12);
  const JsonValue* fids = sidecar->json().find("source_fid");
  ASSERT_TRUE(fids && fids->array());
  ASSERT_EQ(fids->array()->size(), 2u);
  EXPECT_EQ(*(*fids->array())[0].number(), 7);
  EXPECT_EQ(*(*fids->array())[1].number(), 9);
  // A source that holds neither raster nor polygons: an error, and no dataset.
  for (const char* ext : {".hdr", ".atr", ".bin", ".json"}) std::filesystem::remove(base_ + ext);
  const RunResult bad = run_command({ISOCHECK_IMPORT, "-q", "--outline", lines, lines, base_});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("holds no outline"), std::string::npos) << bad.err;
  std::ifstream none(base_ + ".hdr");
  EXPECT_FALSE(none.good());
}

}  // namespace
