// Check Lat and Check Lon through the real program: the moving line over the map, the
// profile editor on the crossings, and the map again on Return.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "dataset/dataset_files.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "mapdraw/map_display.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "profile/profile_views.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/map_snapshots.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

using Pixel = std::pair<int, int>;

// From the main menu at its start: Analyze, its list, then the item (1 Check Lat, 2 Check
// Lon). Later calls start on Analyze with the list closed.
std::string choose_item(int item, bool from_start) {
  std::string s = from_start ? "idle 5\nkey Right\n" : "";
  s += "idle 5\nkey Down\n";
  for (int i = 0; i < item; ++i) s += "idle 5\nkey Down\n";
  return s + "idle 5\nkey Enter\n";
}
const std::string CHECK_LAT = choose_item(1, true);
const std::string CHECK_LON = choose_item(2, true);
const std::string CHECK_LAT_AGAIN = choose_item(1, false);

// Rows (or columns) where the snapshot is the inverse of the in-process map.
std::vector<int> inverted_rows(const IndexedImage& img) {
  const auto& fb = platform::screen().fb;
  std::vector<int> rows;
  for (int y = 16; y < img.height; ++y) {
    bool all = true;
    for (int x = 0; x < img.width && all; ++x) all = img.at(x, y) == 255 - fb[y * img.width + x];
    if (all) rows.push_back(y);
  }
  return rows;
}

std::vector<int> inverted_columns(const IndexedImage& img) {
  const auto& fb = platform::screen().fb;
  std::vector<int> cols;
  for (int x = 0; x < img.width; ++x) {
    bool all = true;
    for (int y = 16; y < img.height && all; ++y) all = img.at(x, y) == 255 - fb[y * img.width + x];
    if (all) cols.push_back(x);
  }
  return cols;
}

// The title's pixels in colour 4 at the bottom of a 640 x 480 profile, and those that
// draw_text puts for the text.
std::set<Pixel> title_in(const IndexedImage& img) {
  std::set<Pixel> out;
  for (int y = 465; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (img.at(x, y) == 4) out.insert({x, y});
  return out;
}

std::set<Pixel> title_of(const char* title) {
  platform::use_headless("");
  adapter_started = 0;
  boot_video('X');
  draw_text(4, 320 - 7 * static_cast<int>(std::strlen(title)) / 2, 465, title, 2, GlyphTable);
  std::set<Pixel> out;
  for (int y = 465; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (platform::screen().row(y)[x] == 4) out.insert({x, y});
  return out;
}

class ProfileViews : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("profile_views");
    // North-south contours at longitudes 3, 1, 2 (file order) with Z 30, 10, 20.
    write_dataset(dir + "/SITE", {
                                     {30, {{40.0f, 3.0f}, {41.0f, 3.0f}}},
                                     {10, {{40.0f, 1.0f}, {41.0f, 1.0f}}},
                                     {20, {{40.0f, 2.0f}, {41.0f, 2.0f}}},
                                 });
  }
  std::string dir;
};

TEST_F(ProfileViews, CheckLatShowsTheSortedProfileAndRedrawsTheMap) {
  const std::string line = dir + "/line.png", profile = dir + "/profile.png",
                    after = dir + "/after.png";
  const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + CHECK_LAT + R"(idle 5
snap line.png
click
idle 30
snap profile.png
)" + LEAVE_EDITOR + R"(idle 30
snap after.png
)" + EXIT_FROM_ANALYZE,
                                   {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;

  const MapFrame frame = start_map(dir + "/SITE");
  const IndexedImage shown_line = read_indexed_png(line);
  ASSERT_EQ(shown_line.width, 640);
  EXPECT_EQ(inverted_rows(shown_line), (std::vector<int>{240})) << "the line starts at row 240";
  EXPECT_EQ(differences_below_bar(read_indexed_png(after)), 0) << "the map again after Return";

  // Crossings at longitudes 1, 2, 3 with Z 10, 20, 30: the markers from the bottom left to
  // the top right corner of the plot, on the collinear spline.
  const IndexedImage shown = read_indexed_png(profile);
  ASSERT_EQ(shown.width, 640);
  for (auto [cx, cy] : {Pixel{32, 456}, Pixel{320, 240}, Pixel{608, 24}}) {
    EXPECT_EQ(shown.at(cx - 2, cy - 2), 4) << cx;  // corners away from the rising line
    EXPECT_EQ(shown.at(cx + 3, cy + 3), 4) << cx;
  }
  EXPECT_EQ(shown.at(320, 100), 3);
  EXPECT_EQ(shown.at(500, 456), 2);
  char title[64];
  std::snprintf(title, sizeof title, "Looking North -- Latitude = %10.6f",
                static_cast<double>(frame.a0 + frame.a1 * 240.0f));
  EXPECT_EQ(title_in(shown), title_of(title)) << title;
}

TEST_F(ProfileViews, FewCrossingsLeaveTheMapAndTheNextPickStartsThere) {
  // Rows near the top of the map lie north of every contour: no crossings there.
  const std::string first = dir + "/first.png", back = dir + "/back.png",
                    second = dir + "/second.png";
  const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + CHECK_LAT + R"(idle 3
move 0 300
idle 3
move 0 100
idle 3
move 0 20
idle 3
snap first.png
click
idle 30
snap back.png
)" + CHECK_LAT_AGAIN + R"(idle 5
snap second.png
move 0 21
idle 3
click
)" + EXIT_FROM_ANALYZE,
                                   {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  start_map(dir + "/SITE");
  EXPECT_EQ(inverted_rows(read_indexed_png(first)), (std::vector<int>{20}));
  EXPECT_EQ(differences_below_bar(read_indexed_png(back)), 0);
  EXPECT_EQ(inverted_rows(read_indexed_png(second)), (std::vector<int>{20}))
      << "the second pick starts on the row picked last";
}

TEST_F(ProfileViews, CheckLonStartsAtColumn320) {
  const std::string line = dir + "/line.png", profile = dir + "/profile.png";
  // Column 320 is longitude 2 in the middle of the map: a north-south contour lies on it,
  // so the pick moves to the east before the click.
  const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + CHECK_LON + R"(idle 5
snap line.png
move 330 0
idle 3
click
idle 30
snap profile.png
)" + EXIT_FROM_ANALYZE,
                                   {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  start_map(dir + "/SITE");
  EXPECT_EQ(inverted_columns(read_indexed_png(line)), (std::vector<int>{320}));
  EXPECT_EQ(differences_below_bar(read_indexed_png(profile)), 0)
      << "a longitude line crosses no north-south contour: the map stays";
}

// North-south contours at longitudes 0 to 4 with Z 10, 0, 0, 100, 100 (contour interval
// 10): the spline through their crossings dips below the flat stretch before the step and
// rises above the one after it, both by more than the interval.
class ProfileEditorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("profile_editor_run");
    write_dataset(dir + "/STEP", {
                                     {10, {{40.0f, 0.0f}, {41.0f, 0.0f}}},
                                     {0, {{40.0f, 1.0f}, {41.0f, 1.0f}}},
                                     {0, {{40.0f, 2.0f}, {41.0f, 2.0f}}},
                                     {100, {{40.0f, 3.0f}, {41.0f, 3.0f}}},
                                     {100, {{40.0f, 4.0f}, {41.0f, 4.0f}}},
                                 });
  }
  std::string dir;
};

// From the editor's menu on the button `from`, to the button `to`, then Enter.
std::string editor_button(int from, int to) {
  std::string s;
  for (; from < to; ++from) s += "idle 5\nkey Right\n";
  for (; from > to; --from) s += "idle 5\nkey Left\n";
  return s + "idle 5\nkey Enter\n";
}

TEST_F(ProfileEditorRun, PlotIsTheSameInEveryModeAndTightenZeroIsStraight) {
  IndexedImage first;
  for (const char* mode : {"/X", "/A", "/B"}) {
    const std::string plot = dir + "/plot.png", tight = dir + "/tight.png",
                      point = dir + "/point.png";
    const RunResult r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + CHECK_LAT + R"(idle 5
click
idle 5
snap plot.png
)" + editor_button(0, 3) + R"(idle 10
type 0
key Enter
idle 20
snap tight.png
)" + editor_button(3, 2) + R"(idle 5
move 20 300
idle 5
key Enter
idle 10
key Esc
idle 20
snap point.png
)" + editor_button(2, 4) + EXIT_FROM_ANALYZE,
                                     {.cwd = dir, .args = {mode}});
    ASSERT_EQ(r.status, 0) << mode << r.err;
    const IndexedImage shown = read_indexed_png(plot);
    ASSERT_GE(shown.width, 640) << mode;
    if (first.width == 0) first = shown;
    for (int y = 23; y <= 464; ++y)
      for (int x = 24; x <= 610; ++x)
        ASSERT_EQ(shown.at(x, y), first.at(x, y)) << mode << " " << x << "," << y;
    // Away from the markers (columns 32 + 144 k) colour 4 is the curve's warning colour.
    int overshoot = 0;
    for (int y = 24; y <= 456; ++y)
      for (int x = 36; x <= 604; ++x)
        if ((x - 32 + 4) % 144 > 8) overshoot += shown.at(x, y) == 4;
    EXPECT_GT(overshoot, 0) << mode << ": the dip is drawn in the warning colour";

    // Tighten 0: straight lines in 7, nothing in 11.
    const IndexedImage straight = read_indexed_png(tight);
    int sevens = 0, elevens = 0;
    for (std::uint8_t v : straight.pixels) {
      sevens += v == 7;
      elevens += v == 11;
    }
    EXPECT_GT(sevens, 576) << mode;
    EXPECT_EQ(elevens, 0) << mode;

    // Check Point left of the crossings: no value, in colour 5.
    const IndexedImage read_out = read_indexed_png(point);
    const int h = read_out.height;
    std::set<Pixel> shown_text, want_text;
    for (int y = h - 16; y < h - 1; ++y)
      for (int x = 0; x < read_out.width; ++x) {
        EXPECT_TRUE(read_out.at(x, y) == 1 || read_out.at(x, y) == 5)
            << mode << " " << x << "," << y;
        if (read_out.at(x, y) == 5) shown_text.insert({x, y - h});
      }
    platform::use_headless("");
    adapter_started = 0;
    boot_video('X');
    draw_text(5, 5, 465, "X = -0.08333333582  Y = -9999  dist = -000000001", 2, GlyphTable);
    for (int y = 464; y < 479; ++y)
      for (int x = 0; x < 640; ++x)
        if (platform::screen().row(y)[x] == 5) want_text.insert({x, y - 480});
    EXPECT_EQ(shown_text, want_text) << mode;
  }
}

}  // namespace

namespace {

TEST_F(ProfileEditorRun, TheStatusTextFollowsTheLineThenNamesPositionZAndTheFit) {
  const RunResult r =
      run_isocheck(CHOOSE_FIRST_AND_GO_ON + CHECK_LAT + "idle 5\nmove 100 240\nidle 3\nstatus " +
                       dir + "/line.txt\nclick\nidle 5\nmove 176 24\nidle 3\nstatus " + dir +
                       "/top.txt\n" + "move 32 456\nidle 3\nstatus " + dir + "/bottom.txt\n" +
                       editor_button(0, 3) + "idle 10\ntype 0\nkey Enter\nidle 20\nstatus " + dir +
                       "/tight.txt\n" + editor_button(3, 4) + EXIT_FROM_ANALYZE,
                   {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  const MapFrame frame = start_map(dir + "/STEP", false);
  char line[64];
  std::snprintf(line, sizeof line, "line at latitude %.5f N\n",
                static_cast<double>(lat_line_at(frame, 240)));
  EXPECT_EQ(file_contents(dir + "/line.txt").rfind(line, 0), 0u)
      << file_contents(dir + "/line.txt");

  // Positions as the map's strip gives them, and the metres along the line from the view's
  // west edge.
  const double lat = lat_line_at(frame, 240);
  const double metres_per_lon = 111195.08 * std::cos(lat * M_PI / 180);
  double pos = 0, metres = 0, top_z = 0, bottom_z = 0;
  const std::string top = file_contents(dir + "/top.txt");
  ASSERT_EQ(
      std::sscanf(top.c_str(), "lon %lf E, %lf m from the west end  Z %lf", &pos, &metres, &top_z),
      3)
      << top;
  EXPECT_EQ(pos, 1.0) << "a quarter of the way along crossings 0 to 4";
  EXPECT_NEAR(metres, (1.0 - frame.minlon) * metres_per_lon, 0.051) << top;
  EXPECT_GT(top_z, 100) << "the top row is above the highest crossing: the spline rises";
  const std::string bottom = file_contents(dir + "/bottom.txt");
  ASSERT_EQ(std::sscanf(bottom.c_str(), "lon %lf E, %lf m from the west end  Z %lf", &pos, &metres,
                        &bottom_z),
            3)
      << bottom;
  EXPECT_EQ(pos, 0.0);
  EXPECT_NEAR(metres, (0.0 - frame.minlon) * metres_per_lon, 0.051) << bottom;
  EXPECT_LT(bottom_z, 0) << "and the bottom row below the lowest: it dips";
  EXPECT_NE(top.find("Looking North -- Latitude ="), std::string::npos) << top;
  EXPECT_NE(top.find("\n5 crossings  flexibility 1.00  2 overshoot stretches"), std::string::npos)
      << top;
  const std::string tight = file_contents(dir + "/tight.txt");
  EXPECT_NE(tight.find("\n5 crossings  flexibility 0.00  0 overshoot stretches"), std::string::npos)
      << tight;
}

// Check X and Check Point say in the strip what they read, in metres: the crossing's place
// along the line, and what Check Point's dist measures (100 times it between equal Z).
TEST_F(ProfileEditorRun, CheckXAndCheckPointSayTheirReadingsInMetres) {
  // Crossings at longitudes 0 to 4 lie on columns 32 + 144 k.
  auto pick = [&](int column, const std::string& file) {
    return "idle 5\nmove " + std::to_string(column) + " 300\nidle 5\nkey Enter\nidle 10\nstatus " +
           dir + "/" + file + "\n";
  };
  const RunResult r = run_isocheck(
      CHOOSE_FIRST_AND_GO_ON + CHECK_LAT + "idle 5\nmove 100 240\nidle 3\nclick\nidle 5\n" +
          editor_button(0, 1) + pick(32 + 144 + 10, "crossing.txt") + "key Esc\nidle 10\n" +
          editor_button(1, 2) + pick(32 + 36, "point.txt") + pick(32 + 144 + 36, "flat.txt") +
          pick(10, "outside.txt") + "key Esc\nidle 10\n" + editor_button(2, 4) + EXIT_FROM_ANALYZE,
      {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  const MapFrame frame = start_map(dir + "/STEP", false);
  const double metres_per_lon = 111195.08 * std::cos(lat_line_at(frame, 240) * M_PI / 180);
  auto hint = [&](const std::string& file) {
    const std::string text = file_contents(dir + "/" + file);
    const auto first = text.find('\n');
    return text.substr(first + 1, text.find('\n', first + 1) - first - 1);
  };
  char want[160];
  std::snprintf(want, sizeof want, "X[2]: lon 1.00000 E, %.1f m from the west end  Z 0",
                (1.0 - frame.minlon) * metres_per_lon);
  EXPECT_EQ(hint("crossing.txt"), want);
  // A quarter of a degree from crossing 0 (Z 10) towards crossing 1 (Z 0).
  std::snprintf(want, sizeof want,
                "dist: the distance to the nearer crossing, in degrees of lon: %.1f m",
                0.25 * metres_per_lon);
  EXPECT_EQ(hint("point.txt"), want);
  // Between crossings 1 and 2, both Z 0: dist is 100 times the distance.
  std::snprintf(want, sizeof want,
                "dist: 100 x the distance to the nearer crossing (equal Z on both sides), in "
                "degrees of lon; that distance is %.1f m",
                0.25 * metres_per_lon);
  EXPECT_EQ(hint("flat.txt"), want);
  EXPECT_EQ(hint("outside.txt"), "outside the crossings: no value (Y = -9999, dist = -1)");
}

}  // namespace
