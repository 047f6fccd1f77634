// The main map's own keys, headless: the wheel zooms about the pointer and Backspace goes
// back, 'c' colours the map by level and back, and the status strip's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "control/view_history.h"
#include "gridrun/grid_dialogue.h"
#include "mapdraw/map_display.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/map_snapshots.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

// One folder holds the SITE dataset, the script's snapshots and its status texts. Expectations set
// a snapshot of the running program against an earlier one, or against a frame and map worked out
// in the test process with the program's own functions.
class MapView : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("mapview");
    // SITE is the folder's one dataset here, so choosing the first entry of the list opens it.
    write_dataset(dir + "/SITE", small_survey());
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  // start.png is taken before `middle`, as the picture that later snapshots are compared with.
  // Afterwards the pointer goes to row 5, inside the 16 rows that the comparisons leave out, and
  // Esc leads to the menu for the exit steps. `middle` has to end in a newline, since the next
  // command is joined straight to it.
  RunResult run(const std::string& middle) {
    return run_isocheck(CHOOSE_FIRST_AND_GO_ON + "idle 5\nsnap " + file("start.png") + "\n" +
                            middle + "move 0 5\nidle 3\nkey Esc\n" + EXIT_FROM_MENU,
                        {.cwd = dir});
  }
  std::string dir;
};

// Two wheel steps in, two Backspaces out. in.png is taken after the first step, so the first
// Backspace has to give that picture again and the second the one in start.png; a history of a
// single view would fail at the second.
TEST_F(MapView, WheelZoomsAboutThePointerAndBackspaceRestoresTheViewBefore) {
  const RunResult r = run("move 200 150\nwheel up\nidle 5\nsnap " + file("in.png") +
                          "\nwheel up\nidle 5\nkey Backspace\nidle 5\nsnap " + file("back1.png") +
                          "\nkey Backspace\nidle 5\nsnap " + file("back2.png") + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const MapFrame whole = start_map(file("SITE"), false);
  const MapFrame in = wheel_frame(whole, whole, 200, 150, 1);
  EXPECT_NEAR(in.latrange, whole.latrange / 2, whole.latrange * 1e-4);
  // The tolerance is one pixel. a1 is the change of latitude per row and is negative, as latitude
  // falls down the screen, hence the minus sign; b1 is the change of longitude per column.
  EXPECT_NEAR(frame_lat(in, 150), frame_lat(whole, 150), -whole.a1) << "under the pointer";
  EXPECT_NEAR(frame_lon(in, 200), frame_lon(whole, 200), whole.b1);
  // With one argument, differences_below_bar compares with the map in the test process's own frame
  // buffer, so the frame has to be drawn before the call.
  draw_map(in, file("SITE"));
  const IndexedImage zoomed = read_indexed_png(file("in.png"));
  ASSERT_EQ(zoomed.width, 640);
  EXPECT_EQ(differences_below_bar(zoomed), 0) << "the zoomed view through draw_map";
  // Catches a wheel that does nothing: without this difference, the two Backspace checks would
  // also hold for a view that never moved.
  EXPECT_GT(differences_below_bar(zoomed, read_indexed_png(file("start.png"))), 100);
  EXPECT_EQ(
      differences_below_bar(read_indexed_png(file("back1.png")), read_indexed_png(file("in.png"))),
      0)
      << "one step back";
  EXPECT_EQ(differences_below_bar(read_indexed_png(file("back2.png")),
                                  read_indexed_png(file("start.png"))),
            0)
      << "back at the start";
}

// Two steps in and three out: the last step has no range left to give, so the view must stop at
// the whole dataset and match the start picture.
TEST_F(MapView, WheelOutStaysInsideTheWholeDataset) {
  const RunResult r =
      run("move 600 400\nwheel up\nidle 5\nwheel up\nidle 5\nwheel down\nidle 5\n"
          "wheel down\nidle 5\nwheel down\nidle 5\nsnap " +
          file("out.png") + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      differences_below_bar(read_indexed_png(file("out.png")), read_indexed_png(file("start.png"))),
      0);
  const MapFrame whole = start_map(file("SITE"), false);
  // One step in and three out would come to four times the whole range if nothing held it back.
  // The corner values are compared exactly, with no tolerance.
  const MapFrame out = wheel_frame(wheel_frame(whole, whole, 600, 400, 1), whole, 10, 10, -3);
  EXPECT_EQ(out.maxlat, whole.maxlat);
  EXPECT_EQ(out.minlon, whole.minlon);
  // Two steps in at (600, 400) leave a quarter of the range, about columns 450 to 610 and rows 300
  // to 420 of the whole view. One step out about the top left corner would stretch that to column
  // 770 and row 540, beyond 640 x 480, so the frame has to be shifted back inside while it keeps
  // its half range.
  const MapFrame half = wheel_frame(wheel_frame(whole, whole, 600, 400, 2), whole, 0, 0, -1);
  EXPECT_GE(half.minlat, whole.minlat) << "moved inside, not past the edge";
  EXPECT_LE(half.maxlon, whole.maxlon);
  EXPECT_NEAR(half.latrange, whole.latrange / 2, whole.latrange * 1e-4);
}

TEST_F(MapView, ResetForgetsTheViewsBefore) {
  const RunResult r =
      run("move 200 150\nwheel up\nidle 5\nmove 0 5\nidle 3\nkey Esc\nidle 5\n"  // the menu at its
                                                                                 // start
          "key Right\nidle 5\nkey Right\nidle 5\nkey Enter\nidle 5\n"            // Reset
          "key Backspace\nidle 5\nsnap " +
          file("after.png") + "\nstatus " + file("status.txt") + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(differences_below_bar(read_indexed_png(file("after.png")),
                                  read_indexed_png(file("start.png"))),
            0);
  // The picture alone cannot settle it: the view before the wheel step was the whole dataset too,
  // so going back into a kept history could draw the same map. The message shows that no view was
  // left.
  const std::string status = file_contents(file("status.txt"));
  EXPECT_NE(status.find("\nno earlier view (Reset shows the whole dataset)\n"), std::string::npos)
      << status;
}

TEST_F(MapView, ColourByLevelColoursEveryLinePixelAndComesBackExactly) {
  const RunResult r =
      run("key c\nidle 5\nsnap " + file("levels.png") + "\nstatus " + file("status.txt") +
          "\nkey c\nidle 5\nsnap " + file("single.png") + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const IndexedImage start = read_indexed_png(file("start.png"));
  const IndexedImage levels = read_indexed_png(file("levels.png"));
  ASSERT_EQ(levels.width, 640);
  std::set<int> colours;
  int mismatched = 0;
  // Row 16 is the first below the bar, whose own colours would upset the counts.
  for (int y = 16; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int c = levels.at(x, y);
      if (c != 15) colours.insert(c);
      // A pixel is mismatched when it is line in one picture and ground in the other: 7 is the
      // line colour of the plain map, 15 the ground of the coloured one. Comparing the two truth
      // values catches lost and added pixels alike.
      mismatched += (c != 15) != (start.at(x, y) == 7);
    }
  }
  EXPECT_EQ(mismatched, 0) << "the same pixels as the single-colour map";
  EXPECT_EQ(colours.size(), 3u) << "three segments of three levels";
  // The set is sorted, so its first and last members are the lowest and highest colours found.
  EXPECT_GE(*colours.begin(), 224);
  EXPECT_EQ(*colours.begin(), 224) << "Z 90, the lowest";
  EXPECT_EQ(*colours.rbegin(), 255) << "Z 120, the highest";
  EXPECT_EQ(differences_below_bar(read_indexed_png(file("single.png")),
                                  read_indexed_png(file("start.png"))),
            0)
      << "pixels and palette";
  const std::string status = file_contents(file("status.txt"));
  // Cuts out the last line of the status text: the search starts at size - 2 to step over the
  // closing newline and stops at the newline before it. That line is the legend, which begins with
  // the lowest level.
  const std::string legend = status.substr(status.rfind('\n', status.size() - 2) + 1);
  EXPECT_EQ(legend.substr(0, 3), "90 ") << status;
}

// Row 200 gives the latitude and column 50 the longitude. rfind with position 0 matches at the
// start of the text alone, so the coordinates must come first.
TEST_F(MapView, TheStatusTextNamesThePointsLatitudeAndLongitude) {
  const RunResult r = run("move 50 200\nidle 2\nstatus " + file("status.txt") + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const MapFrame whole = start_map(file("SITE"), false);
  char want[96];
  std::snprintf(want, sizeof want, "lat %.5f N  lon %.5f E   view ",
                static_cast<double>(frame_lat(whole, 200)),
                static_cast<double>(frame_lon(whole, 50)));
  const std::string status = file_contents(file("status.txt"));
  EXPECT_EQ(status.rfind(want, 0), 0u) << status << want;
  EXPECT_NE(status.find("   SITE\n"), std::string::npos) << status;
}

TEST_F(MapView, TheBoxAndTheLatticeSayTheirCornersAndSpacing) {
  // Enter on the menu's first button opens the box at columns 160 to 480 and rows 120 to 360, a
  // quarter of the 640 x 480 screen in from each edge. The status is read before any move, so
  // these are its starting corners.
  const RunResult box = run_isocheck(CHOOSE_FIRST_AND_GO_ON + "idle 5\nkey Enter\nidle 5\nstatus " +
                                         file("box.txt") + "\nkey Esc\nidle 20\n" + EXIT_FROM_MENU,
                                     {.cwd = dir});
  ASSERT_EQ(box.status, 0) << box.err;
  const MapFrame whole = start_map(file("SITE"), false);
  char want[128];
  // The same form as the map's readout: five decimals and the hemisphere.
  std::snprintf(
      want, sizeof want, "box from lat %.5f N  lon %.5f E to lat %.5f N  lon %.5f E\n",
      static_cast<double>(frame_lat(whole, 120)), static_cast<double>(frame_lon(whole, 160)),
      static_cast<double>(frame_lat(whole, 360)), static_cast<double>(frame_lon(whole, 480)));
  EXPECT_EQ(file_contents(file("box.txt")).rfind(want, 0), 0u) << file_contents(file("box.txt"));

  // Process: three buttons right; the lattice starts at 8 x 8 pixels.
  const RunResult lattice =
      run_isocheck(CHOOSE_FIRST_AND_GO_ON +
                       "idle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Right\nidle "
                       "5\nkey Enter\nidle 5\nmove 20 10\nidle 3\nstatus " +
                       file("lattice.txt") + "\n",
                   {.cwd = dir});
  // No exit steps follow the status command, so the script runs out with the lattice still open
  // and the program ends with 3 instead of 0.
  EXPECT_EQ(lattice.status, 3) << "the script ends in the lattice";
  const std::string text = file_contents(file("lattice.txt"));
  // The spacing and counts Process lays for it (spread over the whole span).
  GridParameters laid = start_parameters(whole, {20, 10});
  // Has to run before the spacing and counts are read: spreading whole lines over the span can
  // make the spacing in degrees differ from 20 pixels' worth.
  lay_grid_lines(laid);
  std::snprintf(want, sizeof want, "spacing 20 x 10 px: %.5f deg lon", laid.del_lon);
  EXPECT_EQ(text.rfind(want, 0), 0u) << text << want;
  std::snprintf(want, sizeof want, "   %d x %d lines\n", laid.num_lon, laid.num_lat);
  EXPECT_NE(text.find(want), std::string::npos) << text << want;
  EXPECT_NE(text.find(" lines\nleft/Enter: lay this spacing"), std::string::npos) << text;
}

TEST_F(MapView, ColourByLevelPutsTheSamePixelsOnADenseMap) {
  // The sample terrain: many short steps of at most a pixel, many levels.
  ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", dir + "/AREA"}).status, 0);
  // With SITE gone, AREA is the one dataset left, and the first choice in the list picks it.
  for (const char* name : {"SITE.atr", "SITE.hdr", "SITE.bin"}) {
    std::filesystem::remove(file(name));
  }
  const RunResult r = run("key c\nidle 5\nsnap " + file("levels.png") + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const IndexedImage start = read_indexed_png(file("start.png"));
  const IndexedImage levels = read_indexed_png(file("levels.png"));
  ASSERT_EQ(levels.width, 640);
  int lines = 0, mismatched = 0;
  std::set<int> colours;
  for (int y = 16; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      lines += start.at(x, y) == 7;
      mismatched += (levels.at(x, y) != 15) != (start.at(x, y) == 7);
      if (levels.at(x, y) != 15) colours.insert(levels.at(x, y));
    }
  }
  // A nearly empty map would show no mismatches either, so the picture must first prove to be
  // dense.
  EXPECT_GT(lines, 10000);
  EXPECT_EQ(mismatched, 0);
  EXPECT_GT(colours.size(), 8u) << "a level of its own for each few contours";
}

TEST_F(MapView, ColourByLevelIsRefusedInA16ColourMode) {
  const std::string config = file("config");
  std::filesystem::create_directories(config);
  std::ofstream(config + "/givvideo.typ") << "V\n";  // 640x480 in 16 colours
  const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + "idle 5\nsnap " + file("start.png") +
                                       "\nkey c\nidle 5\nsnap " + file("after.png") + "\nstatus " +
                                       file("status.txt") + "\n" + EXIT_FROM_MENU,
                                   {.cwd = dir, .config_dir = config});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compares the files byte for byte, so the bar and the palette count too. EXPECT_TRUE keeps a
  // failure from printing two PNG files as text.
  EXPECT_TRUE(file_contents(file("after.png")) == file_contents(file("start.png")));
  EXPECT_NE(
      file_contents(file("status.txt")).find("\ncolour by level needs a 256-colour video mode\n"),
      std::string::npos)
      << file_contents(file("status.txt"));
}

}  // namespace
