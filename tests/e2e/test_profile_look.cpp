// The overshoot profile of the generated sample: a flat run of crossings, a steep step and
// a plateau, through which the spline swings above the plateau in the warning colour.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_common.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"

namespace {

TEST(ProfileLook, OvershootOfTheGeneratedSampleIsMarked) {
  const std::string dir = fixture_folder("profile_look");
  const RunResult made =
      run_command({ISOCHECK_GENERATOR, "--out", dir + "/OVER", "--profile", "overshoot"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string plot = dir + "/plot.png";
  // Check Lat on row 240.
  const RunResult r =
      run_isocheck(CHOOSE_FIRST_AND_GO_ON + keys({"Right", "Down", "Down", "Enter"}) +
                       R"(idle 5
click
idle 5
snap plot.png
)" + LEAVE_EDITOR + EXIT_FROM_ANALYZE,
                   {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  const IndexedImage shown = read_indexed_png(plot);
  ASSERT_EQ(shown.width, 640);

  // The plateau is the highest crossing level: the topmost horizontal guide right of the
  // frame. The swing above it is curve, in 4; the curve elsewhere in 8.
  int plateau = -1;
  for (int y = 24; y <= 456 && plateau < 0; ++y)
    if (shown.at(610, y) == 2) plateau = y;
  ASSERT_GT(plateau, 40) << "the Z range holds the swing above the plateau";
  int warning = 0, inside = 0;
  for (int y = 24; y < plateau - 4; ++y)
    for (int x = 32; x <= 608; ++x) warning += shown.at(x, y) == 4;
  for (int y = plateau; y <= 456; ++y)
    for (int x = 32; x <= 608; ++x) inside += shown.at(x, y) == 8;
  EXPECT_GT(warning, 50);
  EXPECT_GT(inside, 300);
}

}  // namespace
