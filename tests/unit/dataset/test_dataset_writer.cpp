#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset/dataset_writer.h"
#include "tests/support/dataset_fixture.h"

namespace {

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The same bytes as the tests' own fixture writer, an empty segment among them.
TEST(DatasetWriter, BytesOfEverySegmentKind) {
  const std::string dir = fixture_folder("writer");
  const std::vector<FixtureSegment> segments{
      {250, {{-33.5f, 151.25f}, {-33.75f, 151.0f}, {-33.0f, 150.5f}}},
      {-7, {}},
      {2147483647, {{0.0f, -0.0f}}},
  };
  {
    DatasetWriter w(dir + "/OUT");
    for (const FixtureSegment& s : segments) {
      std::vector<DatasetPoint> p;
      for (const auto& [lat, lon] : s.points) p.push_back({lat, lon});
      w.add(s.z, p);
    }
    EXPECT_EQ(w.segments(), 3);
    // Only the staging folder and the lock file that holds the dataset until commit.
    const std::vector<std::string> names = names_in(dir);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], ".OUT.atr.lock");
    EXPECT_EQ(names[1].rfind(".OUT.atr.part-", 0), 0u) << names[1];
    w.commit();
  }
  write_dataset(dir + "/WANT", segments);
  for (const char* ext : {".hdr", ".atr", ".bin"}) {
    EXPECT_EQ(read_bytes(dir + "/OUT" + ext), read_bytes(dir + "/WANT" + ext)) << ext;
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"OUT.atr", "OUT.bin", "OUT.hdr", "WANT.atr",
                                                     "WANT.bin", "WANT.hdr"}));
}

// The int16 counts: 32,767 segments fit and the next one does not; a writer that is not
// committed leaves nothing.
TEST(DatasetWriter, LimitsAndAbandon) {
  const std::string dir = fixture_folder("limits");
  {
    DatasetWriter w(dir + "/FULL");
    const std::vector<DatasetPoint> one{{1, 2}};
    EXPECT_TRUE(w.fits(DatasetWriter::MAX_POINTS));
    EXPECT_FALSE(w.fits(DatasetWriter::MAX_POINTS + 1));
    for (int i = 0; i < DatasetWriter::MAX_SEGMENTS; ++i) w.add(i, one);
    EXPECT_FALSE(w.fits(1));
    EXPECT_THROW(w.add(0, one), std::length_error);
  }
  EXPECT_TRUE(names_in(dir).empty());
  EXPECT_THROW(DatasetWriter(dir + "/missing/X"), std::runtime_error);
  EXPECT_TRUE(names_in(dir).empty());
}

}  // namespace
