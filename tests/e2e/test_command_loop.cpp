/*
 * Drives isocheck with scripted keys and checks the screens it snaps against maps drawn inside the
 * test process. The fixture writes the dataset before each test, and each run works in that
 * folder, so the snaps are read back from there. For the one-picture comparison, draw_map must run
 * first, as it supplies the expected screen.
 */
#include <gtest/gtest.h>

#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/map_snapshots.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"

namespace {

class CommandLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("loop");
    // SITE is the dataset that choosing the first file picks.
    write_dataset(dir + "/SITE", small_survey());
  }
  std::string dir;
};

TEST_F(CommandLoop, BoxLeftAsItWasZoomsIntoTheMiddleHalf) {
  const std::string inside = dir + "/inside.png", zoomed = dir + "/zoomed.png";
  // Enter at the menu's start position opens the box, and Esc accepts it unmoved.
  const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + R"(idle 5
key Enter
idle 20
snap inside.png
key Esc
idle 20
snap zoomed.png
)" + EXIT_FROM_MENU,
                                   {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;

  // Inside the box: the band over the middle half, the crosshair at the pointer (160, 120).
  const IndexedImage box = read_indexed_png(inside);
  ASSERT_EQ(box.width, 640);
  // Rows 120 and 359 are the first and last of the middle half; row 360 is already outside it.
  for (int x : {170, 300, 478}) {
    EXPECT_TRUE(box.at(x, 120) == 243 || box.at(x, 120) == 3) << x;
    EXPECT_TRUE(box.at(x, 359) == 243 || box.at(x, 359) == 3) << x;
  }
  EXPECT_TRUE(box.at(160, 115) == 255 || box.at(160, 115) == 16) << "crosshair arm";

  const MapFrame old = start_map(dir + "/SITE", false);
  MapFrame next;
  // Latitude is linear in the row and longitude in the column. On a 640 by 480 screen the middle
  // half spans rows 120 to 360 and columns 160 to 480; rows count downwards, so row 120 gives the
  // north limit.
  next.maxlat = old.a0 + old.a1 * 120.0f;
  next.minlat = old.a0 + old.a1 * 360.0f;
  next.maxlon = old.b0 + old.b1 * 480.0f;
  next.minlon = old.b0 + old.b1 * 160.0f;
  // Needs the four limits set above, and must come before draw_map, which draws the projected
  // frame.
  project_frame(next, screen_width, screen_height);
  draw_map(next, dir + "/SITE");
  const IndexedImage shown = read_indexed_png(zoomed);
  ASSERT_EQ(shown.width, 640);
  EXPECT_EQ(differences_below_bar(shown), 0);
}

TEST_F(CommandLoop, ResetAfterAZoomGivesTheStartPicture) {
  const std::string start = dir + "/start.png", reset = dir + "/reset.png";
  // The menu keeps its place after a command: two steps right from Box reach Reset, and two more
  // from there reach Exit.
  const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + R"(idle 5
snap start.png
# Choose Box, then keep the box
key Enter
idle 20
key Esc
idle 20
)" + keys({"Right", "Right", "Enter"}) +
                                       R"(idle 20
snap reset.png
)" + keys({"Right", "Right", "Enter"}),  // Reset, then Exit
                                   {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  const IndexedImage a = read_indexed_png(start), b = read_indexed_png(reset);
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(b.width, 640);
  EXPECT_EQ(differences_below_bar(a, b), 0);

  // Two equal snaps could share the same error, so the reset picture is also compared with a start
  // map drawn here.
  const MapFrame frame = start_map(dir + "/SITE", false);
  draw_map(frame, dir + "/SITE");
  EXPECT_EQ(differences_below_bar(b), 0);
}

TEST_F(CommandLoop, EscAndUnknownKeysShowTheMenuAgain) {
  // If one of these keys moved the highlight, the four steps right could miss Exit, and a script
  // that runs out ends with status 3, not 0.
  const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + R"(key Esc
idle 10
type q
idle 10
key Esc
)" + EXIT_FROM_MENU,
                                   {.cwd = dir});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
