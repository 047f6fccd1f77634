// The report's reads of a few bytes of each record through the header's offsets: the
// ends of every record, and the latitudes each run of a record's points spans.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "report/record_blocks.h"
#include "report/record_ends.h"
#include "tests/support/dataset_fixture.h"

namespace {

// n points of lat 45 + k / 1000 and lon 10 + k / 500, k from 0.
FixtureSegment numbered(int n, std::int32_t z = 100) {
  FixtureSegment s{z, {}};
  for (int k = 0; k < n; ++k)
    s.points.emplace_back(45.0f + static_cast<float>(k) / 1000.0f,
                          10.0f + static_cast<float>(k) / 500.0f);
  return s;
}

TEST(RecordEnds, EachRecordGivesItsFirstTwoAndLastTwoPoints) {
  const std::string base = fixture_folder("record_ends") + "/ENDS";
  const std::vector<int> counts = {0, 1, 2, 3, 4, 5, 40};
  std::vector<FixtureSegment> segments;
  for (int n : counts) segments.push_back(numbered(n));
  write_dataset(base, segments);
  std::vector<RecordEnds> ends;
  ASSERT_TRUE(read_record_ends(Dataset(base), ends));
  ASSERT_EQ(ends.size(), counts.size());
  for (std::size_t j = 0; j < counts.size(); ++j) {
    const int n = counts[j];
    SCOPED_TRACE(testing::Message() << n << " points");
    EXPECT_EQ(ends[j].count, n);
    // The points read: the first two, then up to two more of the last.
    std::vector<int> read;
    for (int k = 0; k < std::min(n, 2); ++k) read.push_back(k);
    for (int k = std::max(2, n - 2); k < n; ++k) read.push_back(k);
    for (std::size_t q = 0; q < 4; ++q) {
      const bool held = q < read.size();
      const auto& point = segments[j].points;
      EXPECT_EQ(ends[j].p[2 * q], held ? point[static_cast<std::size_t>(read[q])].first : 0.0f);
      EXPECT_EQ(ends[j].p[2 * q + 1],
                held ? point[static_cast<std::size_t>(read[q])].second : 0.0f);
    }
  }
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

TEST(RecordBlocks, ARecordPastTheEndOfItsFileHasNoRuns) {
  const std::string base = fixture_folder("record_blocks_cut") + "/CUT";
  const std::vector<FixtureSegment> segments = {numbered(700), numbered(700)};
  write_dataset(base, segments, {.point_counts = {{1, 900}}});
  const Dataset data(base);
  const RecordBlocks blocks(data, {true, true});
  EXPECT_TRUE(blocks.has(0));
  EXPECT_FALSE(blocks.has(1));
}

}  // namespace
