// One whole session on the sample dataset, headless: zoom, Valid Area, Mark Segs, Reset,
// Check Lat with a Tighten, Check Lon, then Process into a stand-in gridder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataset/dataset_files.h"
#include "graphics/video.h"
#include "gridrun/grid_dialogue.h"
#include "gridrun/gridder_launch.h"
#include "tests/support/map_snapshots.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

// Colours of a snapshot below the menu bar, counted.
std::array<int, 256> histogram_below_bar(const IndexedImage& img, int x0 = 0, int x1 = -1) {
  // Counts per palette index from row 16 down, for columns x0 up to but not including x1; a
  // negative x1 means the full width. The counts of a full-width 640 x 480 picture add up to 640 *
  // 464 = 296960.
  std::array<int, 256> h{};
  if (x1 < 0) x1 = img.width;
  for (int y = 16; y < img.height; ++y) {
    for (int x = x0; x < x1; ++x) ++h[img.at(x, y)];
  }
  return h;
}

// A file that cannot be opened gives an empty string, so the comparison with the expected
// arguments fails rather than the read.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WholeRun, EveryCommandInOneSession) {
  const std::string dir = fixture_folder("whole");
  ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", dir + "/SURVEY"}).status, 0);
  const std::string args_file = dir + "/args.txt";
  std::filesystem::create_directories(dir + "/bin");
  // This gridder writes each argument on a line of its own; "$@" leaves out argv[0]. Its status 7
  // cannot be mistaken for the 0 of a normal exit from the menu.
  std::ofstream(dir + "/bin/gridder")
      << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << args_file
      << "\"\nexit 7\n";
  std::filesystem::permissions(dir + "/bin/gridder", std::filesystem::perms::owner_all);
  std::ifstream in(ISOCHECK_SOURCE_DIR "/tests/e2e/whole_run.script");
  std::stringstream script;
  script << in.rdbuf();
  // The folder with the written gridder comes first in PATH, so it is found ahead of an installed
  // one.
  const RunResult r =
      run_isocheck(script.str(), {.cwd = dir,
                                  .env = {{"PATH", dir + "/bin:/usr/bin:/bin"}},
                                  .program = lone_isocheck()});
  ASSERT_EQ(r.status, 7) << "the stand-in gridder's own status\n" << r.err;

  const IndexedImage start = read_indexed_png(dir + "/start.png");
  ASSERT_EQ(start.width, 640);
  const auto map = histogram_below_bar(start);
  EXPECT_GT(map[7], 5000) << "contour lines";
  EXPECT_EQ(map[7] + map[15], 640 * 464) << "nothing but background and contours";

  const IndexedImage zoomed = read_indexed_png(dir + "/zoomed.png");
  EXPECT_GT(differences_below_bar(start, zoomed), 0);
  EXPECT_EQ(histogram_below_bar(zoomed)[7] + histogram_below_bar(zoomed)[15], 640 * 464);

  const auto valid = histogram_below_bar(read_indexed_png(dir + "/valid.png"));
  EXPECT_GT(valid[13], 10000);
  EXPECT_GT(valid[12], 0);
  // An equal count of colour 7 means that the area marks covered no contour pixels.
  EXPECT_EQ(valid[7], histogram_below_bar(zoomed)[7]) << "contours stay";

  const auto marked = histogram_below_bar(read_indexed_png(dir + "/marked.png"));
  EXPECT_EQ(marked[7], 0) << "Mark Segs redraws every contour pixel";
  EXPECT_GT(marked[5], 1000);
  EXPECT_GT(marked[4], 10) << "segment ends";

  // Reset must bring back the first map pixel for pixel, with zoom and marks gone.
  EXPECT_EQ(differences_below_bar(start, read_indexed_png(dir + "/reset.png")), 0);

  for (const char* profile : {"lat", "lon"}) {
    const IndexedImage p = read_indexed_png(dir + "/" + profile + ".png");
    ASSERT_EQ(p.width, 640) << profile;
    EXPECT_EQ(p.at(31, 23), 0) << profile << ": plot frame";
    EXPECT_EQ(p.at(609, 457), 0) << profile;
    EXPECT_EQ(p.at(28, 300), 0) << profile << ": shadow";
    // Columns 32 to 608 lie between the frame's sides at 31 and 609, so neither side is counted.
    const auto inside = histogram_below_bar(p, 32, 609);
    EXPECT_GT(inside[8], 50) << profile << ": the curve within its brackets";
    EXPECT_GT(inside[5], 50) << profile << ": straight lines between crossings";
  }
  const auto tightened = histogram_below_bar(read_indexed_png(dir + "/tightened.png"), 32, 609);
  EXPECT_GT(tightened[7] + tightened[11], 50) << "the tightened curve";
  EXPECT_EQ(differences_below_bar(start, read_indexed_png(dir + "/lat_back.png")), 0)
      << "map again";

  // What Process sends for the whole-dataset view kept at 8 x 8 pixels.
  screen_width = 640;
  screen_height = 480;
  MapFrame frame;
  // No video mode is started in this process, so the screen size is set by hand to the session's
  // 640 x 480 before the header is fitted to it.
  read_hdr(dir + "/SURVEY", frame, screen_width, screen_height);
  GridParameters p = start_parameters(frame, GridSpacing{8, 8});
  lay_grid_lines(p);
  std::string expected;
  // One argument a line, as the gridder script writes them.
  for (const std::string& a : gridder_arguments("SURVEY", "SURVEY", p)) expected += a + "\n";
  // gridder_arguments puts argv[0] first, so everything through the first newline is cut off.
  EXPECT_EQ(read_file(args_file), expected.substr(expected.find('\n') + 1))
      << "arguments after argv[0]";
  EXPECT_NE(r.out.find("gridder SURVEY SURVEY "), std::string::npos);
  EXPECT_NE(r.out.find(" 0.300000 NULL\n"), std::string::npos);
}

}  // namespace
