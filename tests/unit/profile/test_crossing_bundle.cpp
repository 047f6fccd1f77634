// The one-pass crossings of many lines held against the one-line scans, line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/dataset_files.h"
#include "dataset/dataset_layout.h"
#include "platform/headless.h"
#include "section/crossing_bundle.h"
#include "profile/crossings.h"
#include "profile/profile_arrays.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/records_to_readers.h"
#include "tests/support/run_child.h"
#include "tests/support/temp_dir.h"

namespace {

// The arrays a profile is collected in (static: they are large).
ProfileArrays profile;

struct Scanned {
  std::vector<float> pos, z;
};

Scanned scan_one(const std::string& base, float x, bool latitude) {
  const std::int16_t n =
      latitude ? find_lat_crossings(base, x, profile.pos.data(), profile.z.data(), MAX_HITS)
               : find_lon_crossings(base, x, profile.pos.data(), profile.z.data(), MAX_HITS);
  Scanned s;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(profile.pos[i])) continue;  // no place on the line
    s.pos.push_back(profile.pos[i]);
    s.z.push_back(profile.z[i]);
  }
  return s;
}

// Bit for bit, in the same order; each crossing's segment has its Z, in file order.
void expect_same(const std::string& base, const std::vector<Crossing>& got, float x, bool latitude,
                 const std::vector<float>& zs) {
  const Scanned want = scan_one(base, x, latitude);
  ASSERT_EQ(got.size(), want.pos.size()) << (latitude ? "latitude " : "longitude ") << x;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i].pos), std::bit_cast<std::uint32_t>(want.pos[i]))
        << x << " #" << i;
    EXPECT_EQ(got[i].z, want.z[i]) << x << " #" << i;
    ASSERT_LT(static_cast<std::size_t>(got[i].segment), zs.size());
    EXPECT_EQ(zs[got[i].segment], got[i].z);
    if (i > 0) {
      EXPECT_LE(got[i - 1].segment, got[i].segment);
    }
  }
}

class CrossingBundleTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::use_headless("idle 1000000\n"); }
  TempDir dir_;
  const std::string base_ = dir_.file("survey");
};

// The lines the test cuts: evenly spread ones, a few through vertices, ones outside the
// area, and the same line twice; given out of order.
std::vector<float> lines_over(float lo, float hi, const std::vector<float>& vertices) {
  std::vector<float> lines;
  for (int i = 0; i <= 150; ++i) lines.push_back(lo + (hi - lo) * static_cast<float>(i) / 150.0f);
  lines.insert(lines.end(), vertices.begin(), vertices.end());
  lines.push_back(lo - 1.0f);
  lines.push_back(hi + 1.0f);
  lines.push_back(lines[40]);
  std::swap(lines[3], lines[90]);
  return lines;
}

TEST_F(CrossingBundleTest, EveryLineAsTheOneLineScanGivesIt) {
  const std::string command = std::string(ISOCHECK_GENERATOR) + " --out " + base_ +
                              " --segment-points 9 --seed 4 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Vertices of the dataset, and every segment's Z.
  std::vector<float> lat_vertices, lon_vertices, zs;
  {
    PointFile pf;
    AttributeFile atr;
    ASSERT_TRUE(pf.open(base_, DatasetReader::Mode::text));
    ASSERT_TRUE(atr.open(base_, DatasetReader::Mode::text));
    const int n = pf.count();
    for (int j = 0; j < n; ++j) {
      std::int32_t z = 0;
      ASSERT_TRUE(atr.next(z));
      zs.push_back(static_cast<float>(z));
      const int points = pf.next_record();
      for (int k = 0; k < points; ++k) {
        float lat = 0, lon = 0;
        pf.next_point(lat, lon);
        if ((j * 7 + k) % 53 == 0) {
          lat_vertices.push_back(lat);
          lon_vertices.push_back(lon);
        }
      }
    }
  }
  ASSERT_GE(lat_vertices.size(), 20u);
  const std::vector<float> lats = lines_over(45.0f, 45.5f, lat_vertices);
  const std::vector<float> lons = lines_over(10.0f, 10.7f, lon_vertices);

  const CrossingBundle one = find_bundle_crossings(Dataset(base_), lats, lons, {.workers = 0});
  ASSERT_EQ(one.lat.size(), lats.size());
  ASSERT_EQ(one.lon.size(), lons.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < lats.size(); ++i) {
    expect_same(base_, one.lat[i], lats[i], true, zs);
    total += one.lat[i].size();
  }
  for (std::size_t i = 0; i < lons.size(); ++i) {
    expect_same(base_, one.lon[i], lons[i], false, zs);
    total += one.lon[i].size();
  }
  EXPECT_GT(total, 10000u);

  // Shared out among threads, with progress told on the caller's thread: the same lists.
  double last = -1;
  int calls = 0;
  const CrossingBundle many =
      find_bundle_crossings(Dataset(base_), lats, lons, {.workers = 5, .progress = [&](double f) {
                                                  EXPECT_GE(f, last);
                                                  last = f;
                                                  ++calls;
                                                }});
  EXPECT_EQ(last, 1.0);
  EXPECT_GE(calls, 1);
  for (std::size_t i = 0; i < lats.size(); ++i) {
    ASSERT_EQ(many.lat[i].size(), one.lat[i].size());
    for (std::size_t k = 0; k < one.lat[i].size(); ++k) {
      EXPECT_EQ(many.lat[i][k].pos, one.lat[i][k].pos);
      EXPECT_EQ(many.lat[i][k].segment, one.lat[i][k].segment);
    }
  }
  for (std::size_t i = 0; i < lons.size(); ++i) EXPECT_EQ(many.lon[i].size(), one.lon[i].size());
}

// A caller that reads the records itself: however it deals them to its readers, in
// whatever order and in pieces of any size, each line's crossings come out as the bundle's.
TEST_F(CrossingBundleTest, RecordsHandedToReadersInAnyOrderGiveTheBundlesLists) {
  const std::string command = std::string(ISOCHECK_GENERATOR) + " --out " + base_ +
                              " --segment-points 40 --seed 9 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Dataset data(base_);
  const std::vector<float> lats = lines_over(45.0f, 45.5f, {});
  const std::vector<float> lons = lines_over(10.0f, 10.7f, {});
  const CrossingBundle want = find_bundle_crossings(data, lats, lons, {.workers = 0});
  const int segments = static_cast<int>(data.segments().size());
  ASSERT_GE(segments, 30);
  // Records by index: each reader takes a run, or every third, or all from the last.
  const struct {
    const char* name;
    int (*reader)(int j, int n);
    bool backwards;
    std::size_t piece;  // points handed at once
    bool own_room;      // the readers' lists in room of their own
  } cases[] = {
      {"runs", [](int j, int n) { return 3 * j / n; }, false, 512, true},
      {"every third", [](int j, int) { return j % 3; }, false, 7, false},
      {"backwards", [](int j, int) { return j % 2; }, true, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BundleLines lines(lats, lons);
    std::vector<BundleReader> readers;
    for (int t = 0; t < 3; ++t) readers.emplace_back(lines, c.own_room);
    ASSERT_TRUE(deal_records(data, readers, c.reader, c.backwards, c.piece));
    std::size_t total = 0;
    // Every other line into room kept from the line before, which it must not keep.
    std::vector<Crossing> room;
    for (const bool lat : {true, false}) {
      const std::vector<std::vector<Crossing>>& expected = lat ? want.lat : want.lon;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i % 2 == 1) BundleReader::take(readers, lat, i, room);
        const std::vector<Crossing> got = i % 2 == 1 ? room : BundleReader::take(readers, lat, i);
        ASSERT_EQ(got.size(), expected[i].size()) << (lat ? "latitude " : "longitude ") << i;
        for (std::size_t k = 0; k < got.size(); ++k) {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(got[k].pos),
                    std::bit_cast<std::uint32_t>(expected[i][k].pos));
          EXPECT_EQ(got[k].segment, expected[i][k].segment);
          EXPECT_EQ(got[k].z, expected[i][k].z);
        }
        total += got.size();
        EXPECT_TRUE(BundleReader::take(readers, lat, i).empty());  // taken once
        BundleReader::take(readers, lat, i, room);
        EXPECT_TRUE(room.empty());
      }
    }
    EXPECT_GT(total, 5000u);
  }
}

TEST_F(CrossingBundleTest, HandMadeGeometry) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Vertices on the lines, turns on a line, a NaN point, an edge between infinities, and
  // header boxes narrower than the points (the box decides, as in the one-line scan).
  const std::vector<FixtureSegment> segments = {
      {10, {{4, 0}, {5, 1}, {6, 2}, {5, 3}, {5, 4}, {4, 5}}},
      {20, {{4, 1}, {nan, 2}, {6, 3}, {4, 4}, {6, nan}}},
      {30, {{5, 7}}},
      {40, {{4.5f, 10}, {5.25f, 13}, {-inf, 14}, {inf, 15}}},
      {50, {{3, 0}, {7, 8}}},
      {60, {{3, 0}, {7, 8}}},
  };
  FixtureDamage damage;
  damage.boxes[4] = {0, 8, 5.5f, 7};  // reaches latitudes 5.5 .. 7 only
  damage.boxes[5] = {nan, 8, 3, 7};   // no longitude line at all
  write_dataset(base_, segments, damage);
  const std::vector<float> lats = {6, 5, 4.5f, nan, 5, 5.5f, 100};
  const std::vector<float> lons = {2, 0.5f, 4, 13, 14.5f, 7};
  const std::vector<float> zs = {10, 20, 30, 40, 50, 60};
  const CrossingBundle b = find_bundle_crossings(Dataset(base_), lats, lons);
  for (std::size_t i = 0; i < lats.size(); ++i) {
    if (std::isnan(lats[i])) {
      EXPECT_TRUE(b.lat[i].empty());
      continue;
    }
    expect_same(base_, b.lat[i], lats[i], true, zs);
  }
  for (std::size_t i = 0; i < lons.size(); ++i) expect_same(base_, b.lon[i], lons[i], false, zs);
  // Latitude 5: vertices 1, 3, 4 of segment 10, an edge of 20 (the one to a NaN
  // longitude has no position), the point of 30, two edges of 40 (not the one between
  // infinities); 50's box leaves it out, 60 crosses.
  ASSERT_EQ(b.lat[1].size(), 8u);
  EXPECT_EQ(b.lat[1][0].pos, 1.0f);
  EXPECT_EQ(b.lat[1][3].pos, 3.5f);
  EXPECT_EQ(b.lat[1][7].z, 60.0f);
}

// Lists that grow long, many at once, in one reader's own room: each keeps every
// crossing, in order. Two zigzags across ten latitudes, 12,000 edges each: lists of 24,000
// crossings, 240,000 in all, beside short lists of the longitudes that cross one edge each.
TEST_F(CrossingBundleTest, LongListsKeepEveryCrossing) {
  constexpr int EDGES = 12000;
  constexpr float STEP = 0.001f;
  std::vector<FixtureSegment> segments;
  for (int z : {100, 200}) {
    FixtureSegment zigzag{z, {}};
    for (int i = 0; i <= EDGES; ++i) {
      const float lon = static_cast<float>(i) * STEP + (z == 200 ? 20.0f : 0.0f);
      zigzag.points.emplace_back(i % 2 == 0 ? 0.0f : 1.0f, lon);
    }
    segments.push_back(zigzag);
  }
  write_dataset(base_, segments);
  std::vector<float> lats, lons;
  for (int k = 0; k < 10; ++k) lats.push_back(0.05f + 0.1f * static_cast<float>(k));
  for (int k = 0; k < 40; ++k) lons.push_back(0.0005f + 0.8f * static_cast<float>(k));
  const Dataset data(base_);
  const BundleLines lines(lats, lons);
  std::vector<BundleReader> readers;
  readers.emplace_back(lines, true);
  PointFile bin;
  data.open_points(bin);
  for (int j = 0; j < 2; ++j) {
    const DatasetSegment& e = data.segments()[static_cast<std::size_t>(j)];
    const int n = bin.record_at(e.h.offset, j);
    ASSERT_TRUE(readers[0].start(e, j));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * POINT_BYTES);
    ASSERT_EQ(bin.reader().read_into(bytes.data(), bytes.size()), bytes.size());
    readers[0].points(bytes.data(), static_cast<std::size_t>(n));
  }
  CrossingBundle b;
  for (std::size_t i = 0; i < lats.size(); ++i) b.lat.push_back(BundleReader::take(readers, true, i));
  for (std::size_t i = 0; i < lons.size(); ++i) b.lon.push_back(BundleReader::take(readers, false, i));
  // The same as through the heap.
  const CrossingBundle heap = find_bundle_crossings(data, lats, lons, {.workers = 0});
  for (std::size_t i = 0; i < lats.size(); ++i) {
    SCOPED_TRACE(lats[i]);
    ASSERT_EQ(b.lat[i].size(), 2u * EDGES);
    ASSERT_EQ(heap.lat[i].size(), b.lat[i].size());
    EXPECT_TRUE(std::equal(b.lat[i].begin(), b.lat[i].end(), heap.lat[i].begin(),
                           [](const Crossing& x, const Crossing& y) {
                             return x.pos == y.pos && x.z == y.z && x.segment == y.segment;
                           }));
    for (std::size_t k = 0; k < b.lat[i].size(); ++k) {
      const Crossing& c = b.lat[i][k];
      const int segment = static_cast<int>(k / EDGES), edge = static_cast<int>(k % EDGES);
      ASSERT_EQ(c.segment, segment) << k;
      ASSERT_EQ(c.z, segment == 0 ? 100.0f : 200.0f) << k;
      // On its own edge: between the edge's two longitudes.
      const std::pair<float, float>& a = segments[segment].points[edge];
      const std::pair<float, float>& e = segments[segment].points[edge + 1];
      ASSERT_GE(c.pos, a.second) << k;
      ASSERT_LE(c.pos, e.second) << k;
    }
  }
  for (std::size_t i = 0; i < lons.size(); ++i) {
    SCOPED_TRACE(lons[i]);
    const bool first = lons[i] < 12.0f, second = lons[i] > 20.0f && lons[i] < 32.0f;
    ASSERT_EQ(b.lon[i].size(), first || second ? 1u : 0u);
    if (!b.lon[i].empty()) {
      EXPECT_EQ(b.lon[i][0].segment, first ? 0 : 1);
    }
  }
}

// Set in the child: the program must end on this thread, never on a worker's.
std::thread::id caller_thread;

TEST_F(CrossingBundleTest, DamagedFileEndsTheProgramOnTheCallersThread) {
  // Forty segments across latitude 5, two of them damaged, in shares of their own when the
  // scan is shared out: the first in file order is the one named, however it is shared.
  std::vector<FixtureSegment> segments;
  for (int j = 0; j < 40; ++j) {
    const auto lon = static_cast<float>(j);
    segments.push_back({j, {{4, lon}, {6, lon + 0.5f}}});
  }
  write_dataset(base_, segments);
  const auto outside = static_cast<std::int32_t>(read_bytes(base_ + ".bin").size()) + 100;
  write_dataset(base_, segments, {.offsets = {{25, outside}}, .point_counts = {{35, 30000}}});
  const std::string message = "Point file '" + base_ +
                              ".bin' is damaged: segment 26 starts at byte " +
                              std::to_string(outside) + ", outside the file.\n\n";
  const struct {
    int workers;
    bool progress;
  } cases[] = {{0, false}, {0, true}, {1, false}, {3, true}, {7, false}, {39, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workers);
    const ChildResult r = run_child([&] {
      caller_thread = std::this_thread::get_id();
      std::atexit([] {
        if (std::this_thread::get_id() != caller_thread) std::printf("ended on a worker\n");
      });
      BundleOptions options{.workers = c.workers};
      if (c.progress) options.progress = [](double) {};
      find_bundle_crossings(Dataset(base_), std::vector<float>{5}, {}, options);
      std::printf("returned\n");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
  }
}

TEST_F(CrossingBundleTest, NoLinesOrNoSegments) {
  write_dataset(base_, {});
  const CrossingBundle b = find_bundle_crossings(Dataset(base_), std::vector<float>{1, 2}, {});
  ASSERT_EQ(b.lat.size(), 2u);
  EXPECT_TRUE(b.lat[0].empty());
  EXPECT_TRUE(b.lon.empty());
}

}  // namespace
