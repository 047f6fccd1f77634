// The report's reads of a few bytes of each record through the header's offsets: the
// ends of every record, the latitudes each run of a record's points spans, and what each
// band of the meeting check reads from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "dataset/dataset.h"
#include "report/band_reads.h"
#include "report/lone_runs.h"
#include "report/open_ends.h"
#include "report/record_blocks.h"
#include "report/record_ends.h"
#include "report/report_options.h"
#include "report/report_view.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/seeded_uniform.h"

namespace {

// n points of lat 45 + k / 1000 and lon 10 + k / 500, k from 0.
FixtureSegment numbered(int n, std::int32_t z = 100) {
  FixtureSegment s{z, {}};
  for (int k = 0; k < n; ++k)
    s.points.emplace_back(45.0f + static_cast<float>(k) / 1000.0f,
                          10.0f + static_cast<float>(k) / 500.0f);
  return s;
}

// Each record's count and its first two and last two points, as RecordEnds keeps them.
void expect_ends_of(const std::vector<FixtureSegment>& segments,
                    const std::vector<RecordEnds>& ends) {
  ASSERT_EQ(ends.size(), segments.size());
  for (std::size_t j = 0; j < segments.size(); ++j) {
    const auto& point = segments[j].points;
    const int n = static_cast<int>(point.size());
    SCOPED_TRACE(testing::Message() << "segment " << j << ", " << n << " points");
    EXPECT_EQ(ends[j].count, n);
    // The points read: the first two, then up to two more of the last.
    std::vector<int> read;
    for (int k = 0; k < std::min(n, 2); ++k) read.push_back(k);
    for (int k = std::max(2, n - 2); k < n; ++k) read.push_back(k);
    for (std::size_t q = 0; q < 4; ++q) {
      const bool held = q < read.size();
      EXPECT_EQ(ends[j].p[2 * q], held ? point[static_cast<std::size_t>(read[q])].first : 0.0f);
      EXPECT_EQ(ends[j].p[2 * q + 1],
                held ? point[static_cast<std::size_t>(read[q])].second : 0.0f);
    }
  }
}

TEST(RecordEnds, EachRecordGivesItsFirstTwoAndLastTwoPoints) {
  const std::string base = fixture_folder("record_ends") + "/ENDS";
  const std::vector<int> counts = {0, 1, 2, 3, 4, 5, 40};
  std::vector<FixtureSegment> segments;
  for (int n : counts) segments.push_back(numbered(n));
  write_dataset(base, segments);
  std::vector<RecordEnds> ends;
  ASSERT_TRUE(read_record_ends(Dataset(base), ends));
  expect_ends_of(segments, ends);
}

// Enough records for several threads, each reading runs of short records at once and a
// long one alone: a record's last points come with the next record's head, also where
// another thread reads that one, and the file's last record's on their own.
TEST(RecordEnds, ShortAndLongRecordsReadByThreadsGiveTheirEnds) {
  const std::string base = fixture_folder("record_ends_many") + "/MANY";
  std::vector<FixtureSegment> segments;
  for (int j = 0; j < 288; ++j) segments.push_back(numbered(j % 9 < 8 ? j % 9 : 1200 + j));
  segments.push_back(numbered(7));
  write_dataset(base, segments);
  std::vector<RecordEnds> ends;
  ASSERT_TRUE(read_record_ends(Dataset(base), ends));
  expect_ends_of(segments, ends);
}

// A tiled set's tiles are point files of their own: each one's records from its start, the
// last record of each with its last points read on their own.
TEST(RecordEnds, EachTileOfASetGivesItsRecordsEnds) {
  const std::string dir = fixture_folder("record_ends_tiles");
  std::filesystem::create_directories(dir + "/SET/R01C00");
  const std::vector<FixtureSegment> first = {numbered(6), numbered(3), numbered(9)};
  const std::vector<FixtureSegment> second = {numbered(7, 200), numbered(1, 200)};
  write_dataset(dir + "/SET/SET_R00C00", first);
  write_dataset(dir + "/SET/R01C00/SET_R01C00", second);
  std::ofstream(dir + "/SET/SET.tiles.json") << R"({"tiled_set": 1, "site": "SET", "rows": 2,
    "cols": 1, "north": 46, "west": 10, "tile_lat": 1, "tile_lon": 2, "tiles": [
    {"name": "SET_R00C00", "path": "SET_R00C00", "row": 0, "col": 0, "segments": 3,
     "points": 18, "extent": [10, 45, 10.1, 45.1], "continues": []},
    {"name": "SET_R01C00", "path": "R01C00/SET_R01C00", "row": 1, "col": 0, "segments": 2,
     "points": 8, "extent": [10, 45, 10.1, 45.1], "continues": []}]})";
  const Dataset data(dir + "/SET");
  ASSERT_EQ(data.parts(), 2);
  std::vector<FixtureSegment> all = first;
  all.insert(all.end(), second.begin(), second.end());
  std::vector<RecordEnds> ends;
  ASSERT_TRUE(read_record_ends(data, ends));
  expect_ends_of(all, ends);
}

// Where the records do not follow one another as the header places them, the ends are
// left to the walk from record to record.
TEST(RecordEnds, RecordsOutOfTheirPlacesAreLeftToTheWalk) {
  const std::vector<FixtureSegment> segments = {numbered(6), numbered(3), numbered(9)};
  const std::int32_t second = 2 + 18 + 6 * 8, third = second + 18 + 3 * 8;
  struct Case {
    const char* what;
    FixtureDamage damage;
  } cases[] = {
      {"a count short of the points", {.point_counts = {{0, 5}}}},
      {"a negative count", {.point_counts = {{1, -3}}}},
      {"two records swapped in the header", {.offsets = {{1, third}, {2, second}}}},
      {"the last record cut", {.bin_size = std::size_t(third + 18 + 4 * 8)}},
      {"a count past the next record", {.point_counts = {{0, 7}}}},
      {"a record off the point grid", {.offsets = {{2, third + 3}}}},
      {"the first record not at the file's start", {.offsets = {{0, 10}}}},
      {"a record before the one it follows", {.offsets = {{2, 2}}}},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = fixture_folder("record_ends_moved") + "/MOVED" + std::to_string(k++);
    write_dataset(base, segments, c.damage);
    std::vector<RecordEnds> ends(1);
    EXPECT_FALSE(read_record_ends(Dataset(base), ends));
    EXPECT_TRUE(ends.empty());
  }
}

TEST(RecordBlocks, EachRunSpansTheLatitudesOfItsPointsAndTheNextRunsFirst) {
  const std::string base = fixture_folder("record_blocks") + "/RUNS";
  std::vector<FixtureSegment> segments = {numbered(1100), numbered(40), numbered(513), numbered(1)};
  // Not a number, and infinite: in no run's span.
  segments[0].points[600].first = std::numeric_limits<float>::quiet_NaN();
  segments[0].points[1099].first = std::numeric_limits<float>::infinity();
  write_dataset(base, segments);
  const Dataset data(base);
  const RecordBlocks blocks(data, {true, false, true, true});
  const auto lat = [&](int s, int k) {
    return segments[static_cast<std::size_t>(s)].points[static_cast<std::size_t>(k)].first;
  };
  ASSERT_TRUE(blocks.has(0));
  EXPECT_FALSE(blocks.has(1));  // not asked for
  ASSERT_EQ(RecordBlocks::runs_of(1100), 3);
  EXPECT_EQ(blocks.lo(0, 0), lat(0, 0));
  EXPECT_EQ(blocks.hi(0, 0), lat(0, 512));
  EXPECT_EQ(blocks.lo(0, 1), lat(0, 512));
  EXPECT_EQ(blocks.hi(0, 1), lat(0, 1024));
  EXPECT_EQ(blocks.lo(0, 2), lat(0, 1024));
  EXPECT_EQ(blocks.hi(0, 2), lat(0, 1098));
  // 513 points: one run, its last point the 513th.
  ASSERT_TRUE(blocks.has(2));
  ASSERT_EQ(RecordBlocks::runs_of(513), 1);
  EXPECT_EQ(blocks.lo(2, 0), lat(2, 0));
  EXPECT_EQ(blocks.hi(2, 0), lat(2, 512));
  EXPECT_EQ(RecordBlocks::runs_of(1), 0);  // no edge
}

// Latitudes in no order, the lowest and highest anywhere in a run, some not a number or
// infinite: each run's span is that of its finite points (and the next run's first); a
// record of one run spans its header box.
TEST(RecordBlocks, ARunSpansItsFinitePointsWhereverTheyLie) {
  const std::string base = fixture_folder("record_blocks_any") + "/ANY";
  const std::vector<int> counts = {2, 3, 6, 511, 512, 513, 514, 1030};
  std::uint64_t seed = 99;
  std::vector<FixtureSegment> segments;
  for (int n : counts) {
    FixtureSegment s{100, {}};
    for (int k = 0; k < n; ++k) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      float lat = 44.0f + static_cast<float>(seed >> 40) / 8388608.0f;
      if (k % 97 == 13) lat = std::numeric_limits<float>::quiet_NaN();
      if (k % 131 == 7) lat = (k % 2 ? 1 : -1) * std::numeric_limits<float>::infinity();
      s.points.emplace_back(lat, 10.0f);
    }
    segments.push_back(s);
  }
  // The header boxes of the records of one run, which are not read: a box unlike their
  // points.
  FixtureDamage boxes;
  for (std::size_t j = 0; j < counts.size(); ++j) {
    if (RecordBlocks::runs_of(counts[j]) == 1)
      boxes.boxes[static_cast<int>(j)] = {9.0f, 11.0f, 40.0f - static_cast<float>(j), 50.5f};
  }
  write_dataset(base, segments, boxes);
  const RecordBlocks blocks(Dataset(base), std::vector<bool>(counts.size(), true));
  for (std::size_t j = 0; j < counts.size(); ++j) {
    const int n = counts[j];
    SCOPED_TRACE(testing::Message() << n << " points");
    ASSERT_TRUE(blocks.has(j));
    EXPECT_EQ(blocks.points(j), n);
    ASSERT_EQ(blocks.runs(j), RecordBlocks::runs_of(n));
    if (blocks.runs(j) == 1) {
      EXPECT_EQ(blocks.lo(j, 0), 40.0f - static_cast<float>(j));
      EXPECT_EQ(blocks.hi(j, 0), 50.5f);
      continue;
    }
    for (int k = 0; k < blocks.runs(j); ++k) {
      const int first = k * RecordBlocks::BLOCK_POINTS;
      const int end = k + 1 == blocks.runs(j) ? n : first + RecordBlocks::BLOCK_POINTS + 1;
      float lo = std::numeric_limits<float>::infinity(), hi = -lo;
      for (int i = first; i < end; ++i) {
        const float lat = segments[j].points[static_cast<std::size_t>(i)].first;
        if (!std::isfinite(lat)) continue;
        lo = std::min(lo, lat);
        hi = std::max(hi, lat);
      }
      EXPECT_EQ(blocks.lo(j, k), lo) << "run " << k;
      EXPECT_EQ(blocks.hi(j, k), hi) << "run " << k;
    }
  }
}

// The walk of the edges notes each record's count and runs as it reads them: the runs
// taken from its notes, without a read of the points, are those of RecordBlocks' own read,
// record by record, whatever the points, counts and header boxes, and a segment not asked
// for has none either way.
TEST(RecordBlocks, TheWalksNotesGiveTheRunsOfItsOwnRead) {
  const std::string base = fixture_folder("record_blocks_noted") + "/NOTED";
  const std::vector<int> counts = {0, 1, 2, 3, 200, 511, 513, 514, 1025, 1030, 8193, 1100, 700};
  std::uint64_t seed = 7;
  std::vector<FixtureSegment> segments;
  for (int n : counts) {
    FixtureSegment s{100 + 10 * static_cast<std::int32_t>(segments.size()), {}};
    // A wander of short steps, up and down.
    float at = 44.5f + 0.1f * static_cast<float>(segments.size());
    for (int k = 0; k < n; ++k) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      at += (static_cast<float>(seed >> 40) / 16777216.0f - 0.5f) / 256.0f;
      float lat = at;
      const float lon = 10.0f + static_cast<float>(k) / 8192.0f;
      if (k % 89 == 5) lat = std::numeric_limits<float>::quiet_NaN();
      if (k % 127 == 3) lat = (k % 2 ? 1 : -1) * std::numeric_limits<float>::infinity();
      s.points.emplace_back(lat, lon);
    }
    segments.push_back(s);
  }
  // Boxes of the finite points, but a record of one run with its box upside down (its
  // points are read for its span), one of one run with a box unlike its points, and a
  // negative count.
  FixtureDamage damage{.point_counts = {{12, -4}}};
  for (int j = 0; j < static_cast<int>(counts.size()); ++j) damage.boxes[j] = {10, 11, 44, 46};
  damage.boxes[4] = {10.0f, 11.0f, 46.0f, 45.0f};
  damage.boxes[5] = {10.0f, 11.0f, 43.0f, 47.5f};
  write_dataset(base, segments, damage);
  const Dataset data(base);
  ReportOptions options;
  options.base = base;
  const ReportView view = make_view(options, data);
  std::vector<Finding> found;
  RunNotes notes;
  check_segments(data, view, std::nullopt, {}, options.wanted(), found, nullptr, {}, &notes);
  std::vector<bool> picked(counts.size(), true);
  picked[8] = false;
  const RecordBlocks read(data, picked);
  // The points moved after the walk: the runs from its notes are still those it read.
  for (FixtureSegment& s : segments) {
    for (auto& point : s.points) point.first += 1.0f;
  }
  write_dataset(base, segments, damage);
  const RecordBlocks noted(data, picked, &notes);
  for (std::size_t j = 0; j < counts.size(); ++j) {
    SCOPED_TRACE(testing::Message() << "segment " << j << ", " << counts[j] << " points");
    ASSERT_EQ(noted.has(j), read.has(j));
    if (!read.has(j)) continue;
    ASSERT_EQ(noted.points(j), read.points(j));
    ASSERT_EQ(noted.runs(j), read.runs(j));
    for (int k = 0; k < read.runs(j); ++k) {
      EXPECT_EQ(noted.lo(j, k), read.lo(j, k)) << "run " << k;
      EXPECT_EQ(noted.hi(j, k), read.hi(j, k)) << "run " << k;
      const RunBox a = noted.box(j, k), b = read.box(j, k);
      EXPECT_EQ(std::tie(a.x0, a.x1, a.y0, a.y1), std::tie(b.x0, b.x1, b.y0, b.y1)) << "run " << k;
    }
    for (int k = 0; k < RecordBlocks::parts_of(read.points(j)); ++k) {
      const RunBox& a = noted.part_box(j, k);
      const RunBox& b = read.part_box(j, k);
      EXPECT_EQ(std::tie(a.x0, a.x1, a.y0, a.y1), std::tie(b.x0, b.x1, b.y0, b.y1)) << "part " << k;
    }
  }
  EXPECT_FALSE(noted.has(8));
  EXPECT_FALSE(noted.has(12));  // read whole, as its reader meets it
  EXPECT_EQ(noted.runs(10), RecordBlocks::runs_of(8193));
  EXPECT_EQ(noted.lo(4, 0), read.lo(4, 0));
  EXPECT_LT(noted.lo(4, 0), noted.hi(4, 0));  // from its points, not its box
}

// The box of each run, and of each part of a run: of its points' finite latitudes and
// finite longitudes, each coordinate on its own, the next run's (part's) first point
// included, whatever the order of the points and however many a read brings (a record of
// one run too, whatever its header box says).
TEST(RecordBlocks, EachRunsBoxIsThatOfItsFiniteCoordinates) {
  const std::string base = fixture_folder("record_blocks_box") + "/BOX";
  const std::vector<int> counts = {2, 3, 9, 512, 513, 514, 1031, 9000};
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float INF = std::numeric_limits<float>::infinity();
  std::uint64_t seed = 3;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(seed >> 40) / 16777216.0f;
  };
  std::vector<FixtureSegment> segments;
  for (int n : counts) {
    FixtureSegment s{100, {}};
    for (int k = 0; k < n; ++k) {
      float lat = 44.0f + 2 * next(), lon = 10.0f + 2 * next();
      // Not finite, one coordinate or both, here and there.
      if (k % 7 == 3) lat = NaN;
      if (k % 11 == 5) lon = (k % 2 ? 1 : -1) * INF;
      if (k % 13 == 6) lat = (k % 2 ? -1 : 1) * INF;
      if (k % 17 == 8) lon = NaN;
      s.points.emplace_back(lat, lon);
    }
    segments.push_back(s);
  }
  // The one point of a run beyond all the others, in each coordinate: the last point
  // of a run's reads (the next run's first), its first, and one in the middle.
  segments[6].points[512] = {47.0f, 9.0f};
  segments[6].points[1024] = {43.0f, 13.0f};
  segments[7].points[4100] = {NaN, 14.0f};
  segments[7].points[4101] = {42.5f, INF};
  FixtureDamage boxes;
  boxes.boxes[0] = {0.0f, 1.0f, 0.0f, 1.0f};  // a record of one run: its box unlike its points
  write_dataset(base, segments, boxes);
  const RecordBlocks blocks(Dataset(base), std::vector<bool>(counts.size(), true));
  for (std::size_t j = 0; j < counts.size(); ++j) {
    const int n = counts[j];
    SCOPED_TRACE(testing::Message() << n << " points");
    ASSERT_TRUE(blocks.has(j));
    // The box of the points first .. end - 1.
    const auto box_of = [&](int first, int end) {
      RunBox want{INF, -INF, INF, -INF};
      for (int i = first; i < end; ++i) {
        const auto [lat, lon] = segments[j].points[static_cast<std::size_t>(i)];
        if (std::isfinite(lat))
          want = {want.x0, want.x1, std::min(want.y0, lat), std::max(want.y1, lat)};
        if (std::isfinite(lon))
          want = {std::min(want.x0, lon), std::max(want.x1, lon), want.y0, want.y1};
      }
      return std::tuple(want.x0, want.x1, want.y0, want.y1);
    };
    for (int k = 0; k < blocks.runs(j); ++k) {
      const int first = k * RecordBlocks::BLOCK_POINTS;
      const int end = k + 1 == blocks.runs(j) ? n : first + RecordBlocks::BLOCK_POINTS + 1;
      const RunBox got = blocks.box(j, k);
      EXPECT_EQ(std::tuple(got.x0, got.x1, got.y0, got.y1), box_of(first, end)) << "run " << k;
    }
    const int parts = RecordBlocks::parts_of(n);
    for (int k = 0; k < parts; ++k) {
      const int first = k * RecordBlocks::PART_POINTS;
      const int end = k + 1 == parts ? n : first + RecordBlocks::PART_POINTS + 1;
      const RunBox got = blocks.part_box(j, k);
      EXPECT_EQ(std::tuple(got.x0, got.x1, got.y0, got.y1), box_of(first, end)) << "part " << k;
    }
  }
  EXPECT_EQ(blocks.box(6, 0).y1, 47.0f);
  EXPECT_EQ(blocks.box(6, 0).x0, 9.0f);
  EXPECT_EQ(blocks.box(6, 1).y0, 43.0f);
  EXPECT_EQ(blocks.box(6, 2).x1, 13.0f);
  EXPECT_EQ(blocks.box(7, 8).x1, 14.0f);
  EXPECT_EQ(blocks.box(7, 8).y0, 42.5f);
  // The point that ends a part and begins the next is in both.
  static_assert(RecordBlocks::PART_POINTS == 256);
  EXPECT_EQ(blocks.part_box(6, 1).y1, 47.0f);
  EXPECT_EQ(blocks.part_box(6, 2).x0, 9.0f);
  EXPECT_EQ(blocks.part_box(6, 3).y0, 43.0f);
  EXPECT_EQ(blocks.part_box(6, 4).x1, 13.0f);
  EXPECT_LT(blocks.part_box(6, 0).y1, 47.0f);
  EXPECT_GT(blocks.part_box(6, 2).y0, 43.0f);
}

// Boxes of runs of segments: which touch a box of another segment's run, edge or corner
// included, and not those that lie apart by a hair, overlap only their own segment's, or
// hold no point.
TEST(LoneRuns, ARunTouchesOnlyTheBoxesOfOtherSegments) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  const float hair = std::nextafter(2.0f, INF);
  struct Case {
    const char* what;
    std::vector<BandRun> runs;
    std::vector<std::uint8_t> touches;
  } cases[] = {
      {"apart", {{{0, 1, 0, 1}, 0}, {{2, 3, 0, 1}, 1}}, {0, 0}},
      {"overlapping", {{{0, 2, 0, 2}, 0}, {{1, 3, 1, 3}, 1}}, {1, 1}},
      {"one inside the other", {{{0, 9, 0, 9}, 0}, {{4, 5, 4, 5}, 1}}, {1, 1}},
      {"an edge shared along x", {{{0, 2, 0, 1}, 0}, {{2, 3, 0, 1}, 1}}, {1, 1}},
      {"an edge shared along y", {{{0, 1, 0, 2}, 0}, {{0, 1, 2, 3}, 1}}, {1, 1}},
      {"a corner shared", {{{0, 2, 0, 2}, 0}, {{2, 3, 2, 3}, 1}}, {1, 1}},
      {"a hair apart along x", {{{0, 2, 0, 1}, 0}, {{hair, 3, 0, 1}, 1}}, {0, 0}},
      {"a hair apart along y", {{{0, 1, 0, 2}, 0}, {{0, 1, hair, 3}, 1}}, {0, 0}},
      {"apart along y, overlapping along x", {{{0, 5, 0, 1}, 0}, {{1, 2, 3, 4}, 1}}, {0, 0}},
      {"of one segment", {{{0, 2, 0, 2}, 4}, {{1, 3, 1, 3}, 4}}, {0, 0}},
      {"a point on a box", {{{1, 1, 1, 1}, 0}, {{0, 2, 0, 2}, 1}}, {1, 1}},
      {"no point", {{{INF, -INF, INF, -INF}, 0}, {{0, 2, 0, 2}, 1}}, {0, 0}},
      {"everywhere", {{{-INF, INF, 0, 9}, 0}, {{5, 6, 5, 6}, 1}, {{7, 8, 10, 11}, 2}}, {1, 1, 0}},
      {"a chain from the west, out of order",
       {{{4, 6, 0, 1}, 2},
        {{0, 2, 0, 1}, 0},
        {{2, 4, 0, 1}, 1},
        {{9, 10, 0, 1}, 3},
        {{1, 3, 5, 6}, 1}},
       {1, 1, 1, 0, 0}},
      {"a long box over short ones of its own and others'",
       {{{0, 100, 5, 5}, 0},
        {{10, 11, 0, 4}, 0},
        {{20, 21, 4, 6}, 1},
        {{30, 31, 6, 7}, 2},
        {{40, 41, 0, 1}, 3}},
       {1, 0, 1, 0, 0}},
  };
  std::vector<std::uint32_t> order;
  std::vector<std::uint8_t> touches;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mark_touching(c.runs, order, touches);
    EXPECT_EQ(touches, c.touches);
  }
}

// Boxes that crowd along x, each of its own segment and apart along y: beyond a few pairs a
// run held side by side the search gives up, and every run is taken to touch (read);
// fewer are sorted out.
TEST(LoneRuns, CrowdedBoxesAreAllTakenToTouch) {
  for (const int n : {40, 2000}) {
    SCOPED_TRACE(testing::Message() << n << " boxes");
    std::vector<BandRun> runs;
    for (int i = 0; i < n; ++i) {
      const auto y = static_cast<float>(2 * i);
      runs.push_back({{0, 1, y, y + 1}, i});
    }
    std::vector<std::uint32_t> order;
    std::vector<std::uint8_t> touches;
    mark_touching(runs, order, touches);
    EXPECT_EQ(touches, std::vector<std::uint8_t>(static_cast<std::size_t>(n), n > 1000 ? 1 : 0));
  }
}

TEST(RecordBlocks, ARecordPastTheEndOfItsFileHasNoRuns) {
  const std::string base = fixture_folder("record_blocks_cut") + "/CUT";
  const std::vector<FixtureSegment> segments = {numbered(700), numbered(700)};
  write_dataset(base, segments, {.point_counts = {{1, 900}}});
  const Dataset data(base);
  const RecordBlocks blocks(data, {true, true});
  EXPECT_TRUE(blocks.has(0));
  EXPECT_FALSE(blocks.has(1));
}

// Four bands, cuts[b] .. cuts[b + 1]: of each segment the bands read its whole record
// (inside one band, or without runs) or the stretches of its runs that reach them, the
// same whether the reads are made for all bands at once or band by band.
TEST(BandReads, EachBandReadsTheRecordsAndStretchesOfRunsThatReachIt) {
  const std::string base = fixture_folder("band_reads") + "/READS";
  std::vector<FixtureSegment> segments = {numbered(1100), numbered(40), numbered(700), {100, {}}};
  // Up into band 1 (run 0), along band 1 (run 1), back down into band 0 (run 2).
  for (int k = 0; k < 1100; ++k) {
    const float lat = k <= 512    ? 45.0f + 0.4f * static_cast<float>(k) / 512
                      : k <= 1024 ? 45.4f + 0.05f * std::sin(static_cast<float>(k - 512) / 100)
                                  : 45.4f - 0.3f * static_cast<float>(k - 1024) / 75;
    segments[3].points.emplace_back(lat, 10.5f);
  }
  write_dataset(base, segments);
  const Dataset data(base);
  const RecordBlocks blocks(data, {true, true, false, true});  // segment 2 has no runs
  const std::vector<double> cuts = {44.9, 45.3, 45.6, 46.05, 46.2};
  using Reads = std::vector<std::tuple<int, int, int>>;  // segment, k0, k1 (-1, 0: whole)
  const std::vector<Reads> expected = {
      {{0, 0, 1}, {1, -1, 0}, {2, -1, 0}, {3, 0, 1}, {3, 2, 3}},
      {{0, 0, 2}, {2, -1, 0}, {3, 0, 3}},
      {{0, 1, 3}, {2, -1, 0}},
      {{0, 2, 3}},
  };
  for (const std::size_t most : {BandReads::most_kept(data), std::size_t{0}}) {
    SCOPED_TRACE(most == 0 ? "band by band" : "for all bands");
    const BandReads reads(data, blocks, cuts, 9.0, 13.0, most);
    EXPECT_EQ(reads.indexed(), most > 0);
    std::vector<BandRead> own;
    for (int b = 0; b < 4; ++b) {
      Reads got;
      for (const BandRead& r : reads.of(b, own)) got.emplace_back(r.segment, r.k0, r.k1);
      EXPECT_EQ(got, expected[static_cast<std::size_t>(b)]) << "band " << b;
    }
  }
}

// Long lines wandering up and down across thin bands, and many short ones: the reads made
// for all bands (by threads, each taking a share of the segments) are those made band by
// band.
TEST(BandReads, ReadsForAllBandsAreThoseMadeBandByBand) {
  const std::string base = fixture_folder("band_reads_long") + "/LONG";
  SeededUniform uniform(5);
  std::vector<FixtureSegment> segments;
  for (int j = 0; j < 12; ++j) {
    FixtureSegment s{100, {}};
    double lat = uniform(44.0, 46.0), lon = uniform(10.0, 12.0);
    const int n = j % 3 == 0 ? 30 : 600 + 700 * (j % 4);
    for (int k = 0; k < n; ++k) {
      s.points.emplace_back(static_cast<float>(lat), static_cast<float>(lon));
      lat = std::clamp(lat + (k / 250 % 2 == 0 ? 0.004 : -0.004) + uniform(-0.003, 0.003), 44.0,
                       46.0);
      lon = std::clamp(lon + uniform(-0.01, 0.01), 10.0, 12.0);
    }
    segments.push_back(s);
  }
  // And short lines among them, enough that threads share the segments out.
  for (int j = 0; j < 900; ++j) {
    FixtureSegment s{200, {}};
    const double lat = uniform(44.0, 46.0), lon = uniform(10.0, 12.0);
    for (int k = 0; k < 2 + j % 5; ++k)
      s.points.emplace_back(static_cast<float>(lat + 0.01 * k), static_cast<float>(lon - 0.004 * k));
    segments.push_back(s);
  }
  write_dataset(base, segments);
  const Dataset data(base);
  std::vector<bool> picked(segments.size(), true);
  picked[4] = false;
  picked[300] = false;
  const RecordBlocks blocks(data, picked);
  std::vector<double> cuts;
  for (int b = 0; b <= 40; ++b) cuts.push_back(43.99 + 0.0503 * b);
  const BandReads all(data, blocks, cuts, 10.3, 11.7, BandReads::most_kept(data));
  const BandReads each(data, blocks, cuts, 10.3, 11.7, 0);
  ASSERT_TRUE(all.indexed());
  ASSERT_FALSE(each.indexed());
  std::size_t stretches = 0;
  std::vector<BandRead> own_all, own_each;
  for (int b = 0; b < 40; ++b) {
    const auto x = all.of(b, own_all);
    const auto y = each.of(b, own_each);
    ASSERT_EQ(x.size(), y.size()) << "band " << b;
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i].segment, y[i].segment) << "band " << b;
      EXPECT_EQ(x[i].k0, y[i].k0) << "band " << b;
      EXPECT_EQ(x[i].k1, y[i].k1) << "band " << b;
      stretches += !x[i].whole();
    }
  }
  EXPECT_GT(stretches, 100u);
}

}  // namespace
