/*
 * Checks that a Dataset either opens with its segment table, extent and interval ready or throws a
 * host::Failure with an exact message. The fixture writes a three-segment dataset, and verdict()
 * rewrites it with one kind of damage and turns the outcome into a string that can be compared.
 * The remaining tests cover the rules for dataset names and the contour interval computed from a
 * list of heights.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/dataset_name.h"
#include "host/failure.h"
#include "tests/support/dataset_fixture.h"

namespace {

class DatasetTest : public ::testing::Test {
 protected:
  std::string dir_ = fixture_folder("dataset-object");
  std::string base_ = dir_ + "/SITE";
  const std::vector<FixtureSegment> three_ = {
      {100, {{50, 10}, {51, 11}}}, {120, {{50.5f, 10.5f}, {51.5f, 11.5f}}}, {140, {{52, 12}}}};

  // The message Dataset throws for the damage, "" when it opens.
  std::string verdict(const FixtureDamage& damage, const std::string& name = "") {
    // Files of the preceding case go first, so that a case leaving one out, such as no_atr, cannot
    // find an old copy.
    for (const char* ext : {".hdr", ".atr", ".bin"}) std::filesystem::remove(base_ + ext);
    write_dataset(base_, three_, damage);
    try {
      const Dataset d(name.empty() ? base_ : name);
      return "";
    } catch (const host::Failure& f) {
      EXPECT_EQ(f.screen(), host::FailureScreen::as_is);
      return f.message();
    }
  }
};

TEST_F(DatasetTest, OpensOnceWithItsTableExtentAndInterval) {
  write_dataset(base_, three_);
  // The bare base name and any of the three extensions, in either case, lead to the same base.
  for (const std::string& name : {base_, base_ + ".hdr", base_ + ".ATR", base_ + ".bin"}) {
    const Dataset d(name);
    EXPECT_EQ(d.base(), base_) << name;
    ASSERT_EQ(d.segments().size(), 3u);
    EXPECT_EQ(d.segments()[1].z, 120);
    EXPECT_EQ(d.segments()[2].h.lat_lo, 52.0f);
    EXPECT_EQ(d.extent().minlat, 50.0f);
    EXPECT_EQ(d.extent().maxlon, 12.0f);
    EXPECT_EQ(d.extent().maxz, 140.0f);
    // Heights 100, 120 and 140 differ from the first by 20 and 40, and the smaller counts.
    EXPECT_EQ(d.interval(), 20);
  }
}

// One verdict for every batch program: what the interactive program's readers say of the
// same files where they have a message, a new one where they read on regardless.
TEST_F(DatasetTest, DamagedFilesAreRefusedBeforeAnyWork) {
  // Fixture indices count from 0 and messages from 1, so an offset set for index 1 is reported as
  // segment 2. Eight attribute bytes hold two 4-byte heights, which makes segment 3 the first
  // without one.
  const struct {
    FixtureDamage damage;
    std::string message;  // @ stands for the base name
  } cases[] = {
      {{}, ""},
      {{.hdr_count = -1}, "Header file '@.hdr' is damaged: it counts -1 segments.\n\n"},
      {{.hdr_count = 4}, "Header file '@.hdr' is damaged: it ends inside segment 4 of 4.\n\n"},
      {{.bin_count = 2},
       "Point file '@.bin' is damaged: it counts 2 segments, its header file 3.\n\n"},
      {{.atr_size = 8},
       "Attribute file '@.atr' is damaged: it holds no Z value for segment 3.\n\n"},
      {{.offsets = {{1, 1 << 20}}},
       "Point file '@.bin' is damaged: segment 2 starts at byte 1048576, outside the file.\n\n"},
      {{.offsets = {{0, -4}}},
       "Point file '@.bin' is damaged: segment 1 starts at byte -4, outside the file.\n\n"},
      {{.no_atr = true}, "Could not open '@.atr' to read.\n\n"},
  };
  for (const auto& c : cases) {
    std::string expected = c.message;
    // The undamaged case expects an empty string, which has no @ to replace.
    if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, base_);
    EXPECT_EQ(verdict(c.damage), expected) << expected;
  }
}

TEST_F(DatasetTest, TheNameRuleRefusesWhatTheProgramCannotOpen) {
  write_dataset(dir_ + "/my.site", three_);
  try {
    const Dataset d(dir_ + "/my.site.hdr");
    ADD_FAILURE() << "opened";
  } catch (const host::Failure& f) {
    EXPECT_EQ(f.message(),
              "'my.site' cannot name a dataset: isocheck opens one by its name up to the first "
              "dot, of 1 to 47 characters: rename its three files (.hdr, .atr, .bin) to a name "
              "without a dot");
  }
  EXPECT_EQ(chosen_base_name("my site.atr"), "my site");
  // The cut is at the first dot, not at the extension, so everything after MY is lost.
  EXPECT_EQ(chosen_base_name("MY.SITE.ATR"), "MY");
  EXPECT_EQ(without_dataset_extension("a/b.BIN"), "a/b");
  EXPECT_EQ(without_dataset_extension("a/b.tif"), "a/b.tif");
  // Dots in the folder part do not count against the name.
  EXPECT_EQ(base_name_fault("dir.with.dots/SITE"), "");
  // One character over the limit of 47.
  EXPECT_NE(base_name_fault(std::string(48, 'x')), "");
}

TEST(ContourInterval, SmallestDifferenceFromTheFirst) {
  // Differences of zero are passed over, so equal heights give NO_INTERVAL. From 100, the heights
  // 150, 120 and 110 differ by 50, 20 and 10, giving 10. INT32_MAX - INT32_MIN wraps to -1, whose
  // size is 1.
  const struct {
    std::vector<std::int32_t> z;
    std::int32_t interval;
  } cases[] = {
      {{}, NO_INTERVAL},
      {{5, 5, 5}, NO_INTERVAL},
      {{100, 200, 300}, 100},
      {{100, 150, 120, 110}, 10},
      {{120, 100, 150}, 20},          // from the first, not between any two
      {{INT32_MIN, INT32_MAX}, 1},    // differences wrap as 32-bit integers
      {{INT32_MIN, 0}, NO_INTERVAL},  // and negating the minimum stays negative
  };
  for (const auto& c : cases)
    EXPECT_EQ(contour_interval(c.z.data(), c.z.size()), c.interval) << testing::PrintToString(c.z);
}

}  // namespace
