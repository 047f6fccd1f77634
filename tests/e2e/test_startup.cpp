/*
 * Runs the program on scripted input against small written datasets and checks its printed text,
 * its exit status and the first map it shows. Datasets go into the fixture folder before run(),
 * which starts the program there, since the file list is built from the .atr files of the working
 * folder. A script that leads out through the menu ends with status 0, a failed start with 1 after
 * its message, and a script that runs out while the program waits with 3. Maps are judged from a
 * PNG that the script saves with snap.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "dataset/dataset_files.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "mapdraw/map_display.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { dir = fixture_folder("startup"); }
  RunResult run(const std::string& script) { return run_isocheck(script, {.cwd = dir}); }
  std::string dir;
};

TEST_F(Startup, SummaryThenMapThenExit) {
  write_dataset(dir + "/SITE", small_survey());
  const RunResult r = run(CHOOSE_FIRST_AND_GO_ON + EXIT_FROM_MENU);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Mouse initialized.\n\n"
            "Working file set -- 'SITE'\n"
            " Lat  max =   46.000000 min =   44.000000    range =    2.000000\n"
            " Lon  max =   12.000000 min =   10.000000    range =    2.000000\n"
            " Del Z = 10\n"
            "\n               HIT ANY MOUSE BUTTON TO CONTINUE\n\n");
}

TEST_F(Startup, BaseNameIsCutAtTheFirstDot) {
  write_dataset(dir + "/two.dots", small_survey());  // two.dots.atr, .hdr, .bin
  const RunResult r = run(CHOOSE_FIRST_AND_GO_ON);
  // The name is already cut when this line is printed, before the .hdr is opened, so the output
  // names 'two' first and the failure follows.
  EXPECT_NE(r.out.find("Working file set -- 'two'\n"), std::string::npos);
  EXPECT_EQ(r.status, 1) << "two.hdr does not exist";
  EXPECT_TRUE(
      r.out.ends_with("Could not open 'two.hdr' to read.\n\n"
                      "'two.dots.atr' was chosen: isocheck names a dataset by its file "
                      "name up to the first dot, so it opened 'two'; rename the three "
                      "files (.hdr, .atr, .bin) to a name without a dot.\n"))
      << r.out;
}

// A dataset that is not there at all (its .atr chosen, the .hdr gone) gets no word about dots.
TEST_F(Startup, AMissingFileOfAnUndottedNameGetsNoNote) {
  write_dataset(dir + "/SITE", small_survey());
  // The .atr stays, so the list still offers SITE and the run gets as far as opening the header.
  std::filesystem::remove(dir + "/SITE.hdr");
  const RunResult r = run(CHOOSE_FIRST_AND_GO_ON);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Could not open 'SITE.hdr' to read.\n\n")) << r.out;
}

TEST_F(Startup, ChoosingWithDownAndWithTheMouse) {
  write_dataset(dir + "/AAA", small_survey());
  // AAA is listed first, so a run that ignored the movement would open it and not BBB.
  write_dataset(dir + "/BBB", small_survey());
  RunResult r = run(R"(idle 10
key Down
idle 3
key Enter
idle 3
key Esc
)" + EXIT_FROM_MENU);
  EXPECT_NE(r.out.find("Working file set -- 'BBB'\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
  // The list starts at row 2 of the box on the right half: the second file is row 3.
  r = run(R"(idle 10
move 50 3
idle 3
click left
idle 3
click right
)" + EXIT_FROM_MENU);
  EXPECT_NE(r.out.find("Working file set -- 'BBB'\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST_F(Startup, OtherKeysDoNotGoOnAtTheSummary) {
  write_dataset(dir + "/SITE", small_survey());
  // Enter chooses SITE; the letters and Up then reach the summary, and no mouse button or Esc
  // follows.
  const RunResult r = run(R"(idle 10
key Enter
idle 3
type xyz
key Up
idle 50
)");
  EXPECT_EQ(r.status, 3) << "still waiting for a button when the script ends";
  EXPECT_EQ(r.err, "input script ended\n");
}

TEST_F(Startup, FailuresEndWithTheirMessageAndStatus1) {
  struct Case {
    const char* name;
    // In the bad latitude case, points at 89 and 91 put the middle latitude at (89 + 91) / 2 = 90,
    // where the cosine that scales longitude is zero.
    std::vector<FixtureSegment> segments;
    FixtureDamage damage;
    std::string script;
    std::string message;
    const char* fifo = nullptr;    // this file of the dataset replaced by a FIFO
    const char* folder = nullptr;  // or by a folder
  } cases[] = {
      {"esc", small_survey(), {}, "idle 10\nkey Esc\n", "No files present or chosen.\n\n"},
      {"missing hdr",
       small_survey(),
       {.no_hdr = true},
       CHOOSE_FIRST_AND_GO_ON,
       "Could not open 'SITE.hdr' to read.\n\n"},
      {"bad latitude",
       {{5, {{89.0f, 1.0f}, {91.0f, 2.0f}}}},
       {},
       CHOOSE_FIRST_AND_GO_ON,
       "Bad latitude -- cannot scale longitude.\n\nmidlat = 90.000000\nminlat = 89.000000\n"
       "maxlat = 91.000000\n"},
      // Opened without blocking and refused: no regular file.
      {"fifo hdr",
       small_survey(),
       {},
       CHOOSE_FIRST_AND_GO_ON,
       "Could not open 'SITE.hdr' to read.\n\n",
       "SITE.hdr"},
      {"fifo bin",
       small_survey(),
       {},
       CHOOSE_FIRST_AND_GO_ON,
       "Could no open 'SITE.bin' to read.\n\n",
       "SITE.bin"},
      {"folder bin",
       small_survey(),
       {},
       CHOOSE_FIRST_AND_GO_ON,
       "Could no open 'SITE.bin' to read.\n\n",
       nullptr,
       "SITE.bin"},
  };
  for (const Case& c : cases) {
    // A folder per case keeps a removed or replaced file out of the next case.
    const std::string folder = fixture_folder(std::string("startup-") + c.name);
    write_dataset(folder + "/SITE", c.segments, c.damage);
    if (c.fifo) {
      // mkfifo fails on a path that exists, so the regular file goes first. The FIFO has no
      // writer, and a blocking open for reading would hang the run.
      std::filesystem::remove(folder + "/" + c.fifo);
      ASSERT_EQ(mkfifo((folder + "/" + c.fifo).c_str(), 0600), 0);
    }
    if (c.folder) {
      std::filesystem::remove(folder + "/" + c.folder);
      std::filesystem::create_directory(folder + "/" + c.folder);
    }
    const RunResult r = run_isocheck(c.script, {.cwd = folder});
    EXPECT_EQ(r.status, 1) << c.name;
    // Without this check a shorter output would make the unsigned subtraction below wrap, and
    // substr would throw instead of showing the output.
    ASSERT_GE(r.out.size(), c.message.size()) << c.name << ": " << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message) << c.name;
  }
}

TEST_F(Startup, EmptyFolderAndNoMouse) {
  // With no .atr file to offer, the program ends without waiting for a key.
  RunResult r = run("idle 10\n");
  EXPECT_EQ(r.status, 1);
  // The message gives the folder with symbolic links resolved, so the expected text takes the
  // canonical path.
  EXPECT_EQ(r.out,
            "Mouse initialized.\n\nNo files present or chosen.\n\n"
            "No dataset here: looked for *.atr files in " +
                std::filesystem::canonical(dir).string() +
                ". A dataset is three files NAME.hdr, NAME.atr and NAME.bin; "
                "isocheck-import makes one from contours in any format GDAL reads "
                "(isocheck-import contours.gpkg SITE), then start isocheck in that "
                "folder.\n");
  write_dataset(dir + "/SITE", small_survey());
  r = run("idle 10\nkey Esc\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Mouse initialized.\n\nNo files present or chosen.\n\n")
      << "a dataset there and none chosen: nothing to add";

  // The dataset is still there, yet the mouse is checked first: the output holds neither the mouse
  // greeting nor a word about files.
  r = run("mouse none\nkey Enter\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n\n\n\nNO MOUSE FOUND -- YOU MUST HAVE A MOUSE TO RUN THIS PROGRAM\n\n\n");
}

TEST_F(Startup, VideoSwitchLastOneWins) {
  write_dataset(dir + "/SITE", small_survey());
  const std::string snap = dir + "/map.png";
  const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + "snap " + snap + "\n" + EXIT_FROM_MENU,
                                   {.cwd = dir, .args = {"/x", "/A", "-B", "/Z"}});
  EXPECT_EQ(r.status, 0);
  // The width shows that a switch took effect: without one the map is 640 wide.
  EXPECT_EQ(read_indexed_png(snap).width, 800);
}

// Installed as /bin/isocheck or /archive/isocheck, the program's own path is no switch.
TEST_F(Startup, TheProgramsOwnPathIsNoVideoSwitch) {
  write_dataset(dir + "/SITE", small_survey());
  const std::string snap = dir + "/map.png";
  const std::string script = dir + "/input.script";
  std::ofstream(script) << CHOOSE_FIRST_AND_GO_ON + "snap " + snap + "\n" + EXIT_FROM_MENU;
  for (const char* own_path : {"/bin/isocheck", "/archive/isocheck", "/Y"}) {
    // A picture left by the previous path would let a run that saved none pass.
    std::filesystem::remove(snap);
    // The word after the -c text becomes $0, so exec -a hands own_path to the program as argv[0],
    // while $1 is the real binary and $2 the script file.
    const RunResult r = run_command(
        {"bash", "-c", "exec -a \"$0\" \"$1\" --script \"$2\"", own_path, ISOCHECK_BINARY, script},
        {.cwd = dir});
    EXPECT_EQ(r.status, 0) << own_path << ": " << r.err;
    const IndexedImage shown = read_indexed_png(snap);
    EXPECT_EQ(shown.width, 640) << own_path;
    EXPECT_EQ(shown.height, 480) << own_path;
  }
}

// The first map is the whole dataset drawn for the mode in force, inside the screen.
TEST_F(Startup, FirstMapIsTheDatasetFrameOfTheModeInForce) {
  write_dataset(dir + "/SITE", small_survey());
  const std::string snap = dir + "/map.png";
  const RunResult r = run(CHOOSE_FIRST_AND_GO_ON + "snap " + snap + "\n" + EXIT_FROM_MENU);
  ASSERT_EQ(r.status, 0) << r.err;
  const IndexedImage shown = read_indexed_png(snap);
  ASSERT_EQ(shown.width, 640);

  // The expected map is drawn in this process by the program's own functions. The mode comes
  // before read_hdr, which fits the frame to the screen size it is given.
  platform::use_headless("");
  adapter_started = 0;
  boot_video('X');
  load_system_palette();
  MapFrame frame;
  read_hdr(dir + "/SITE", frame, screen_width, screen_height);
  draw_map(frame, dir + "/SITE");
  const auto& fb = platform::screen().fb;
  int differing = 0, contour = 0;
  for (int y = 16; y < 480; ++y) {  // below the menu bar
    for (int x = 0; x < 640; ++x) {
      // The frame buffer holds 640 pixels a row: (3, 16) is at 16 * 640 + 3 = 10243.
      differing += shown.at(x, y) != fb[y * 640 + x];
      contour += shown.at(x, y) == 7;
    }
  }
  EXPECT_EQ(differing, 0);
  // Two blank pictures would agree too, so contour pixels must be there.
  EXPECT_GT(contour, 500);
  // The corners of the extents lie on the screen.
  for (auto [lat, lon] : {std::pair{44.0f, 10.0f}, std::pair{46.0f, 12.0f}}) {
    const int x = frame_column(frame, lon), y = frame_row(frame, lat);
    EXPECT_TRUE(x >= 0 && x < 640 && y >= 0 && y < 480) << x << "," << y;
  }
}

}  // namespace
