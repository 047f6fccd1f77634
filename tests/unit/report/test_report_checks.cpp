// The report's checks held against the program itself: the overshoots of a row are the
// samples the profile editor colours for that row; the profiles checked on threads are
// those of one line after another; the crossing contours are the same
// however many bands and threads the view is taken in, and the same as a test of every
// pair of edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "dataset/dataset_files.h"
#include "host/saturating_cast.h"
#include "platform/headless.h"
#include "profile/profile_editor.h"
#include "profile/profile_views.h"
#include "report/contour_meetings.h"
#include "report/meeting_rule.h"
#include "report/profile_checks.h"
#include "report/profile_run.h"
#include "report/report_view.h"
#include "section/crossing_bundle.h"
#include "section/line_profile.h"
#include "section/spline.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/png_read.h"
#include "tests/support/records_to_readers.h"
#include "tests/support/run_binary.h"
#include "tests/support/run_child.h"
#include "tests/support/seeded_uniform.h"

namespace {

constexpr int ROW = 240;  // the row Check Lat starts on

TEST(ReportChecks, OvershootsOfARowAreWhatTheEditorColours) {
  const std::string dir = fixture_folder("report_editor");
  const std::string base = dir + "/OVER";
  ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", base, "--profile", "overshoot"}).status, 0);
  // The program: Check Lat on the row it starts on, the editor's screen snapped.
  const std::string plot = dir + "/plot.png";
  const RunResult r =
      run_isocheck(CHOOSE_FIRST_AND_GO_ON +
                       "idle 5\nkey Right\nidle 5\nkey Down\nidle 5\nkey Down\nidle 5\nkey Enter\n"
                       "idle 5\nclick\nidle 600\nsnap " +
                       plot + "\n",
                   {.cwd = dir});
  ASSERT_EQ(r.status, 3) << r.err;  // the script ran out in the editor
  const IndexedImage shown = read_indexed_png(plot);
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 480);

  // The report's cut of the same row.
  platform::use_headless("idle 10\n");
  ReportOptions options;
  options.base = base;
  const ReportView view = make_view(options, Dataset(options.base));
  const float line = lat_line_at(view.frame, ROW);
  CrossingBundle bundle = find_bundle_crossings(Dataset(base), std::vector<float>{line}, {});
  const LineProfile p = order_line(std::move(bundle.lat[0]));
  MapFrame z_range;
  const auto tol = static_cast<float>(read_atr(base, z_range));
  const std::vector<OvershootRun> runs = overshoot_runs(p, tol, NATURAL_FLEX);
  ASSERT_FALSE(runs.empty());

  // Each line of the drawn curve, from sample j - 1 to sample j, spans the columns of its
  // ends; it is drawn when both samples lie within the fit's nodes, in the warning colour
  // when sample j is in a run.
  const CurveSpan span = curve_span(p.pos.data(), static_cast<std::int16_t>(p.pos.size()));
  auto column = [&](float x) {
    return static_cast<int>(
        saturating_cast<std::int16_t>((x - span.posmin) / span.posrange * 576.0 + PLOT_X0));
  };
  auto evaluable = [&](int j) {
    const float x = span.sample(j);
    return x >= p.fit_pos.front() && x <= p.fit_pos.back();
  };
  std::vector<bool> over(CURVE_SAMPLES, false);
  for (const OvershootRun& run : runs) {
    for (int j = run.first; j <= run.last; ++j) over[j] = true;
  }
  std::vector<int> by_over(640, 0), by_inside(640, 0);
  for (int j = 1; j < CURVE_SAMPLES; ++j) {
    if (!evaluable(j - 1) || !evaluable(j)) continue;
    const int a = column(span.sample(j - 1)), b = column(span.sample(j));
    for (int x = std::min(a, b); x <= std::max(a, b); ++x) (over[j] ? by_over : by_inside)[x]++;
  }
  // The crossings' markers, drawn in the same colour, cover columns -2..+3 about them.
  std::vector<bool> marker(640, false);
  for (float pos : p.pos) {
    for (int d = -2; d <= 3; ++d) marker[std::clamp(column(pos) + d, 0, 639)] = true;
  }
  int warned = 0, clear = 0;
  for (int x = PLOT_X0 + 1; x < PLOT_X0 + PLOT_W; ++x) {
    if (marker[x]) continue;
    bool has_warning = false;
    for (int y = PLOT_Y0; y <= PLOT_Y0 + PLOT_H; ++y) has_warning |= shown.at(x, y) == 4;
    if (by_over[x] > 0 && by_inside[x] == 0) {
      EXPECT_TRUE(has_warning) << "column " << x;
      ++warned;
    } else if (by_over[x] == 0) {
      EXPECT_FALSE(has_warning) << "column " << x;
      ++clear;
    }
  }
  EXPECT_GT(warned, 20);
  EXPECT_GT(clear, 200);
}

// Everything a finding holds, floats to the bit.
std::string described(const Finding& f) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%d %a %a %d %d %a %a %d %d %a %d %d %a %a %a %d %a %a %a %d %lld",
                static_cast<int>(f.kind), f.lat, f.lon, f.segment_a, f.segment_b,
                static_cast<double>(f.z_a), static_cast<double>(f.z_b), f.has_z_b, f.has_size,
                static_cast<double>(f.size), f.on_line, f.on_latitude,
                static_cast<double>(f.line_at), static_cast<double>(f.from),
                static_cast<double>(f.to), f.has_bracket, static_cast<double>(f.pos_a),
                static_cast<double>(f.pos_b), static_cast<double>(f.extreme), f.profiles,
                static_cast<long long>(f.source_fid));
  return text;
}

std::vector<std::string> described(const std::vector<Finding>& list) {
  std::vector<std::string> out;
  for (const Finding& f : list) out.push_back(described(f));
  return out;
}

TEST(ReportChecks, ProfilesOnThreadsAreThoseOfOneLineAfterAnother) {
  const std::string dir = fixture_folder("report_profiles");
  const std::string base = dir + "/TERRAIN";
  ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", base, "--segment-points", "40", "--seed",
                         "4", "--points", "60000"})
                .status,
            0);
  // Every seventh segment three intervals off its level: jumps and wrong levels on many
  // lines, some segments sharing them.
  std::vector<std::uint8_t> atr = read_bytes(base + ".atr");
  for (std::size_t at = 0; at + 4 <= atr.size(); at += 7 * 4) {
    std::int32_t z = 0;
    std::memcpy(&z, atr.data() + at, 4);
    z += 75;
    std::memcpy(atr.data() + at, &z, 4);
  }
  write_bytes(base + ".atr", atr);
  platform::use_headless("idle 10\n");
  ReportOptions options;
  options.base = base;
  options.overshoots = true;
  const Dataset data(base);
  const ReportView view = make_view(options, data);
  const double interval = data.interval();
  const auto segments = static_cast<std::int32_t>(data.segments().size());
  ASSERT_GE(segments, 300);

  // One line after another, as the profile editor would take them.
  const auto finished = [&](LevelJumps& jumps) {
    std::vector<Finding> out;
    jumps.finish({}, {}, nullptr, view, interval, options.wanted(), out);
    return out;
  };
  CrossingBundle bundle = find_bundle_crossings(data, view.lats, view.lons, {.workers = 0});
  LevelJumps jumps;
  std::vector<Finding> overshoots;
  for (std::size_t i = 0; i < view.lats.size(); ++i)
    check_line(order_line(std::move(bundle.lat[i])), true, view.lats[i], interval, options.flex,
               &overshoots, jumps);
  for (std::size_t i = 0; i < view.lons.size(); ++i)
    check_line(order_line(std::move(bundle.lon[i])), false, view.lons[i], interval, options.flex,
               &overshoots, jumps);
  const std::vector<std::string> want_over = described(overshoots);
  const std::vector<std::string> want_jumps = described(finished(jumps));
  int level_jumps = 0, wrong_levels = 0;
  for (const std::string& f : want_jumps) (f[0] == '0' ? level_jumps : wrong_levels)++;
  EXPECT_GT(level_jumps, 10);
  EXPECT_GT(wrong_levels, 10);
  EXPECT_GT(want_over.size(), 10u);

  // The same crossings in readers as a walk of the records on several threads leaves them.
  const struct {
    const char* name;
    int (*reader)(int j, int n);
    bool backwards;
    int threads;  // the most the profiles take
  } cases[] = {
      {"one reader", [](int, int) { return 0; }, false, 1},
      {"runs", [](int j, int n) { return 4 * j / n; }, false, 5},
      {"every third", [](int j, int) { return j % 3; }, false, 3},
      {"backwards", [](int j, int) { return j % 2; }, true, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BundleLines lines(view.lats, view.lons);
    std::vector<BundleReader> readers;
    for (int t = 0; t < 4; ++t) readers.emplace_back(lines);
    ASSERT_TRUE(deal_records(data, readers, c.reader, c.backwards));
    ProfileFindings got =
        check_profiles(readers, view, segments, interval, options.flex, true, c.threads);
    EXPECT_TRUE(readers.empty());
    EXPECT_EQ(described(got.overshoots), want_over);
    EXPECT_EQ(described(finished(got.jumps)), want_jumps);
    EXPECT_TRUE(got.cut_lat.empty());
    EXPECT_TRUE(got.cut_lon.empty());
  }
}

TEST(ReportChecks, CrossingsAreTheSameInAnyNumberOfBands) {
  const std::string dir = fixture_folder("report_bands");
  const std::string base = dir + "/GRID";
  // Five east-west lines of Z 100 and five north-south ones of Z 200: 25 crossings.
  std::vector<FixtureSegment> segments;
  for (int k = 0; k < 5; ++k) {
    const float at = 0.2f + 0.15f * static_cast<float>(k);
    segments.push_back({100, {{44.0f + at * 2, 10.0f}, {44.0f + at * 2 + 0.01f, 12.0f}}});
    segments.push_back({200, {{44.0f, 10.0f + at * 2}, {46.0f, 10.0f + at * 2 - 0.03f}}});
  }
  write_dataset(base, segments);
  platform::use_headless("idle 10\n");
  ReportOptions options;
  options.base = base;
  const ReportView view = make_view(options, Dataset(options.base));
  std::vector<Finding> one, many;
  find_contour_meetings(Dataset(base), view, one);
  find_contour_meetings(Dataset(base), view, many, {}, 1);  // a band for every point
  ASSERT_EQ(one.size(), 25u);
  ASSERT_EQ(many.size(), 25u);
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].lat, many[i].lat);
    EXPECT_EQ(one[i].lon, many[i].lon);
    EXPECT_EQ(one[i].z_a + one[i].z_b, 300);
    EXPECT_LT(one[i].segment_a, one[i].segment_b);
    EXPECT_EQ((one[i].segment_a + one[i].segment_b) % 2, 1);
  }
}

// Every pair of edges of different segments tested, the edge of the lower segment first, as
// the check takes them (of one Z, those not sharing an end point: a contour cut in two);
// a meeting met by several pairs (at a vertex) counted once.
std::vector<std::tuple<std::int32_t, std::int32_t, double, double>> all_pairs(
    const std::vector<FixtureSegment>& segments, const ReportView& view) {
  std::vector<Edge> edges;
  for (std::size_t j = 0; j < segments.size(); ++j) {
    const auto& pts = segments[j].points;
    for (std::size_t k = 1; k < pts.size(); ++k) {
      const auto [lat0, lon0] = pts[k - 1];
      const auto [lat1, lon1] = pts[k];
      if (!std::isfinite(lat0) || !std::isfinite(lon0) || !std::isfinite(lat1) ||
          !std::isfinite(lon1))
        continue;
      edges.push_back({lon0, lat0, lon1, lat1, static_cast<float>(segments[j].z),
                       static_cast<std::int32_t>(j)});
    }
  }
  std::vector<std::tuple<std::int32_t, std::int32_t, double, double>> found;
  for (auto p = edges.begin(); p != edges.end(); ++p) {
    for (auto q = p + 1; q != edges.end(); ++q) {
      double x = 0, y = 0;
      const auto same = [](float ax, float ay, float bx, float by) { return ax == bx && ay == by; };
      const bool shared = same(p->x1, p->y1, q->x1, q->y1) || same(p->x1, p->y1, q->x2, q->y2) ||
                          same(p->x2, p->y2, q->x1, q->y1) || same(p->x2, p->y2, q->x2, q->y2);
      if (p->segment < q->segment && (p->z != q->z || !shared) && edges_meet(*p, *q, x, y) &&
          view.shows(y, x))
        found.emplace_back(p->segment, q->segment, y, x);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// The meetings found in bands of each size and on each number of threads are those of
// every pair of edges, at least `least` of them, each with its levels and kind.
struct BandCase {
  long band_points;
  int threads;
};

void expect_meetings_of_every_pair(const std::string& base,
                                   const std::vector<FixtureSegment>& segments, std::size_t least,
                                   std::initializer_list<BandCase> cases) {
  // A segment's header box that of its finite points, as a digitiser writes it: a box
  // reaching an infinite point gives no view.
  FixtureDamage boxes;
  for (std::size_t j = 0; j < segments.size(); ++j) {
    float lat_lo = INFINITY, lat_hi = -INFINITY, lon_lo = INFINITY, lon_hi = -INFINITY;
    bool infinite = false;
    for (const auto& [lat, lon] : segments[j].points) {
      infinite |= std::isinf(lat) || std::isinf(lon);
      if (!std::isfinite(lat) || !std::isfinite(lon)) continue;
      lat_lo = std::min(lat_lo, lat);
      lat_hi = std::max(lat_hi, lat);
      lon_lo = std::min(lon_lo, lon);
      lon_hi = std::max(lon_hi, lon);
    }
    if (infinite) boxes.boxes[static_cast<int>(j)] = {lon_lo, lon_hi, lat_lo, lat_hi};
  }
  write_dataset(base, segments, boxes);
  platform::use_headless("idle 10\n");
  ReportOptions options;
  options.base = base;
  const ReportView view = make_view(options, Dataset(options.base));
  const auto expected = all_pairs(segments, view);
  ASSERT_GT(expected.size(), least);
  for (const BandCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.band_points << " points a band, " << c.threads);
    std::vector<Finding> found;
    find_contour_meetings(Dataset(base), view, found, {}, c.band_points, c.threads);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      const auto [a, b, lat, lon] = expected[i];
      EXPECT_EQ(found[i].segment_a, a);
      EXPECT_EQ(found[i].segment_b, b);
      EXPECT_EQ(found[i].lat, lat);
      EXPECT_EQ(found[i].lon, lon);
      EXPECT_EQ(found[i].z_a, static_cast<float>(segments[static_cast<std::size_t>(a)].z));
      EXPECT_EQ(found[i].z_b, static_cast<float>(segments[static_cast<std::size_t>(b)].z));
      EXPECT_EQ(found[i].kind,
                found[i].z_a == found[i].z_b ? FindingKind::duplicate : FindingKind::crossing);
    }
  }
}

TEST(ReportChecks, CrossingsAreThoseOfEveryPairOfEdges) {
  const std::string dir = fixture_folder("report_pairs");
  const std::string base = dir + "/RANDOM";
  // Random polylines of three levels over the box, some of many short edges, some of a
  // few long ones across many cells; some pass through another's vertex, some run along
  // a line of latitude or longitude, some are broken by a point that is not a number or
  // infinite.
  SeededUniform uniform(12345);
  std::vector<FixtureSegment> segments;
  for (int j = 0; j < 120; ++j) {
    FixtureSegment s{100 * (1 + j % 3), {}};
    const bool long_edges = j % 4 == 0;
    const int n = long_edges ? 4 : 40 + j % 50;
    const double step = long_edges ? 1.5 : 0.02;
    double lat = uniform(44.0, 46.0), lon = uniform(10.0, 12.0);
    for (int k = 0; k < n; ++k) {
      s.points.emplace_back(static_cast<float>(lat), static_cast<float>(lon));
      lat = std::clamp(lat + uniform(-step, step), 44.0, 46.0);
      lon = std::clamp(lon + (j % 7 == 1 ? 0 : uniform(-step, step)), 10.0, 12.0);
      if (j % 11 == 2) lat = std::round(lat * 4) / 4;  // along a latitude
    }
    if (j % 13 == 3 && !segments.empty()) s.points[n / 2] = segments.back().points[1];
    if (j == 41) s.points[7] = {std::numeric_limits<float>::quiet_NaN(), 11.0f};
    if (j == 53) s.points[20] = {45.0f, std::numeric_limits<float>::infinity()};
    if (j == 66) s.points[0] = {-std::numeric_limits<float>::infinity(), 11.0f};
    segments.push_back(s);
  }
  expect_meetings_of_every_pair(
      base, segments, 200, {{MEETING_BAND_POINTS, 1}, {MEETING_BAND_POINTS, 8}, {300, 3}, {20, 1}});
}

// Many lines of a few pieces each, their edges long against the cells, so that a piece's
// last edge often leaves the cells of the points before it: a piece's box holds all its
// points, the last too.
TEST(ReportChecks, CrossingsOfDenseLinesOfLongEdgesAreThoseOfEveryPair) {
  const std::string dir = fixture_folder("report_dense_pairs");
  const std::string base = dir + "/DENSE";
  SeededUniform uniform(4242);
  std::vector<FixtureSegment> segments;
  for (int j = 0; j < 200; ++j) {
    FixtureSegment s{100 * (1 + j % 4), {}};
    double lat = uniform(44.0, 46.0), lon = uniform(10.0, 12.0);
    const int n = 33 + j % 40;  // a whole piece or two, and a few edges over
    for (int k = 0; k < n; ++k) {
      s.points.emplace_back(static_cast<float>(lat), static_cast<float>(lon));
      lat = std::clamp(lat + uniform(-0.05, 0.05), 44.0, 46.0);
      lon = std::clamp(lon + uniform(-0.05, 0.05), 10.0, 12.0);
    }
    segments.push_back(s);
  }
  expect_meetings_of_every_pair(base, segments, 1000,
                                {{MEETING_BAND_POINTS, 1}, {2000, 4}, {700, 1}, {150, 8}});
}

// Long lines that wander up and down across many thin bands: each band reads only the
// runs of their points that reach it, and still finds what every pair of edges gives.
TEST(ReportChecks, CrossingsOfLongLinesAreThoseOfEveryPairInThinBands) {
  const std::string dir = fixture_folder("report_long_pairs");
  const std::string base = dir + "/LONG";
  SeededUniform uniform(777);
  std::vector<FixtureSegment> segments;
  for (int j = 0; j < 8; ++j) {
    FixtureSegment s{100 + 25 * (j % 2), {}};
    double lat = uniform(44.0, 46.0), lon = 10.0 + 0.25 * j;
    const int n = 1300 + 200 * j;  // several runs of points each
    for (int k = 0; k < n; ++k) {
      s.points.emplace_back(static_cast<float>(lat), static_cast<float>(lon));
      // Up and down the whole height, and a little across, so lines meet.
      lat = std::clamp(lat + (k / 300 % 2 == 0 ? 0.006 : -0.006) + uniform(-0.002, 0.002), 44.0,
                       46.0);
      lon = std::clamp(lon + uniform(-0.01, 0.0101), 10.0, 12.0);
    }
    if (j == 5) s.points[700] = {std::numeric_limits<float>::quiet_NaN(), 11.0f};
    if (j == 2) s.points[1000] = {std::numeric_limits<float>::infinity(), 11.0f};
    segments.push_back(s);
  }
  expect_meetings_of_every_pair(base, segments, 20,
                                {{MEETING_BAND_POINTS, 1}, {600, 1}, {600, 8}, {90, 3}});
}

// Long lines, each in a corridor of its own, that come near another only here and there:
// the runs of points far from every other line are not read, and what the bands find is
// still what every pair of edges gives. Lines touch where one's vertex lies on another's
// edge on the very edge of both runs' boxes, cross on an edge that ends a run (its last
// point the next run's first, the plunge there and back), cross mid-run, and come within
// a hair of another without meeting; some points are not numbers or infinite.
TEST(ReportChecks, CrossingsOfLinesApartButHereAndThereAreThoseOfEveryPair) {
  const std::string dir = fixture_folder("report_lone_pairs");
  const std::string base = dir + "/LONE";
  SeededUniform uniform(31);
  constexpr int POINTS = 1100;  // three runs of points
  const auto lon_of = [](int k) { return 10.0f + 2.0f * static_cast<float>(k) / POINTS; };
  std::vector<FixtureSegment> segments;
  for (int j = 0; j < 6; ++j) {
    const float at = 44.2f + 0.3f * static_cast<float>(j);
    FixtureSegment s{100 + 10 * (j / 2), {}};
    for (int k = 0; k < POINTS; ++k) {
      // Even lines lie flat along their latitude, odd ones wander a little above theirs.
      const float lat = j % 2 == 0 ? at : at + static_cast<float>(uniform(0.01, 0.05));
      s.points.emplace_back(lat, lon_of(k));
    }
    segments.push_back(s);
  }
  const auto point = [&](int j, int k) -> std::pair<float, float>& {
    return segments[static_cast<std::size_t>(j)].points[static_cast<std::size_t>(k)];
  };
  const auto flat = [&](int j) { return point(j, 0).first; };
  // Line 1 touches line 0 with one vertex, half way between two of line 0's (same Z: a
  // duplicate, not an end point shared).
  point(1, 700) = {flat(0), (lon_of(300) + lon_of(301)) / 2};
  // Line 3 plunges through line 2 on the edge that ends its second run and back up on the
  // edge after the next.
  point(3, 1024) = {flat(2) - 0.01f, lon_of(1024)};
  point(3, 1025) = {flat(2) - 0.01f, lon_of(1025)};
  // Line 5 dips through line 4 in the middle of a run; line 4 comes down to a hair above
  // line 3's highest point near there.
  point(5, 800) = {flat(4) - 0.02f, lon_of(800)};
  float highest = -INFINITY;
  for (int k = 190; k <= 210; ++k) highest = std::max(highest, point(3, k).first);
  point(4, 200).first = std::nextafter(highest, INFINITY);
  point(5, 400).first = std::numeric_limits<float>::quiet_NaN();
  point(5, 401).second = std::numeric_limits<float>::infinity();
  // A short line across all of them, and one that meets nothing.
  segments.push_back({300, {{44.1f, 11.61f}, {45.9f, 11.62f}}});
  segments.push_back({300, {{44.1f, 12.2f}, {45.9f, 12.3f}}});
  expect_meetings_of_every_pair(base, segments, 10,
                                {{MEETING_BAND_POINTS, 1}, {4000, 3}, {700, 8}, {90, 2}});
}

}  // namespace

// A record damaged past what the dataset's table shows is met by one of the band threads:
// the failure comes back to the caller, once, whatever the number of threads.
TEST(ReportChecks, ADamagedRecordMetOnAnyThreadFailsOnceOnTheCallers) {
  // The damaged record the last of many lines, or the only one, which no other comes near
  // (it is read all the same).
  for (const int lines : {60, 1}) {
    SCOPED_TRACE(testing::Message() << lines << " lines");
    const std::string dir = fixture_folder("report-damaged-band");
    const std::string base = dir + "/BANDS";
    std::vector<FixtureSegment> segments;
    for (int j = 0; j < lines; ++j) {
      const auto lat = 45.0f + 0.01f * static_cast<float>(j);
      segments.push_back({100 + 10 * (j % 2), {{lat, 10.0f}, {lat + 0.2f, 10.5f}, {lat, 11.0f}}});
    }
    write_dataset(base, segments, {.point_counts = {{lines - 1, 30000}}});
    platform::use_headless("idle 10\n");
    ReportOptions options;
    options.base = base;
    const Dataset data(base);
    const ReportView view = make_view(options, data);
    const std::string message = "Point file '" + base + ".bin' is damaged: segment " +
                                std::to_string(lines) + " runs past the end of the file.\n\n";
    for (const int threads : {1, 4, 8}) {
      SCOPED_TRACE(threads);
      const ChildResult r = run_child([&] {
        std::vector<Finding> found;
        find_contour_meetings(data, view, found, {}, 20, threads);
        std::printf("returned\n");
      });
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, message);
    }
  }
}
