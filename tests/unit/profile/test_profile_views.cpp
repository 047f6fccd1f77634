/*
 * Checks the interactive profile pick end to end on a headless screen, together with the inverting
 * lines and the ordering helpers it is tested beside. A view test queues pointer and key input
 * with start(), sets the remembered row or column, and then calls lat_profile or lon_profile,
 * which takes its input from that script. Results are read from the shared arrays, from the
 * framebuffer and from PNG snapshots taken while the call was running. The fixture survey and the
 * map frame use binary fractions, so positions and pixels can be compared for equality.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "profile/profile_arrays.h"
#include "profile/profile_line.h"
#include "profile/profile_views.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

// The arrays a profile is collected in (static: they are large).
ProfileArrays arrays;

using Screen = std::vector<std::uint8_t>;
using Pixel = std::pair<int, int>;

// Returns a copy, so a picture taken before a call stays unchanged while the call draws. Its
// length follows the current mode: 640 x 480 or, after start() with 'S', 320 x 200.
Screen framebuffer() {
  const auto& fb = platform::screen().fb;
  return {fb.begin(), fb.begin() + screen_width * screen_height};
}

// Must run before a test touches the screen or sets the remembered row. Each script has to be
// empty or end in a newline, because the closing idle line is appended directly to it. Clearing
// adapter_started before boot_video keeps a test from inheriting the flag of an earlier one.
void start(const std::string& script, char mode = 'X') {
  platform::use_headless(script + "idle 1000\n");
  adapter_started = 0;
  boot_video(mode);
  load_system_palette();
  has_mouse = 4;
}

std::string steps(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "idle 1\n";
  return s;
}

// Leaves the profile editor: four buttons right to Return.
const std::string LEAVE_EDITOR =
    steps(6) + "key Right\nkey Right\nkey Right\nkey Right\nkey Enter\n";

// A view in which row 240 is latitude 40.5 and column 64 k is longitude k, both exactly:
// lat = 100.5 - row / 4, lon = column / 64.
MapFrame exact_frame() {
  // The forward and inverse coefficients have to agree: latitude 40.5 gives row 402 - 4 * 40.5 =
  // 240, and row 240 gives 100.5 - 240 / 4 = 40.5. The limits match the 640 x 480 screen: row 480
  // is -19.5 and column 640 is longitude 10.
  MapFrame f;
  f.maxlat = 100.5f;
  f.minlat = -19.5f;
  f.minlon = 0;
  f.maxlon = 10;
  f.a0 = 100.5f;
  f.a1 = -0.25f;
  f.A0 = 402;
  f.A1 = -4;
  f.b0 = 0;
  f.b1 = 1.0f / 64;
  f.B0 = 0;
  f.B1 = 64;
  return f;
}

// North-south segments at the longitudes (file order), latitude 40 to 41, and east-west
// ones at the latitudes, longitude 4 to 6.
std::string write_lines(const std::string& name, const std::vector<std::pair<float, int>>& ns,
                        const std::vector<std::pair<float, int>>& ew = {}) {
  const std::string base = fixture_folder(name) + "/survey";
  std::vector<FixtureSegment> segments;
  // Segments go to the dataset in the order given, north-south ones first, so a test can store its
  // crossings unsorted.
  for (auto [lon, z] : ns) segments.push_back({z, {{40.0f, lon}, {41.0f, lon}}});
  for (auto [lat, z] : ew) segments.push_back({z, {{lat, 4.0f}, {lat, 6.0f}}});
  write_dataset(base, segments);
  return base;
}

// The title row of a 640 x 480 profile shows exactly the text, centred, in colour 4.
void expect_title(const IndexedImage& img, const char* title) {
  // Comparing sets of pixels fails on a stray pixel as well as on a missing one. The shown pixels
  // come from the snapshot, so the live framebuffer is free to be cleared for the reference
  // drawing; a caller that still needs the screen must compare it first.
  std::set<Pixel> shown, want;
  for (int y = 465; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (img.at(x, y) == 4) shown.insert({x, y});
  std::fill(platform::screen().fb.begin(), platform::screen().fb.end(), 0);
  // Glyphs are taken as 7 pixels wide: a title of 38 characters starts at 320 - 7 * 38 / 2 = 187.
  draw_text(4, 320 - 7 * static_cast<int>(std::strlen(title)) / 2, 465, title, 2, GlyphTable);
  const Screen t = framebuffer();
  for (int y = 465; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (t[y * 640 + x] == 4) want.insert({x, y});
  EXPECT_EQ(shown, want) << title;
}

// A latitude line picked from row 240 by the script gives no profile: lat_profile
// returns -1 with the map on the screen as it was.
void expect_no_profile(const std::string& base, const std::string& script) {
  // The map is drawn and copied before the call, so the comparison at the end also catches a
  // selection line that was left inverted.
  start(script);
  last_lat_row = 240;
  const MapFrame frame = exact_frame();
  draw_map(frame, base);
  const Screen map = framebuffer();
  EXPECT_EQ(lat_profile(arrays, frame, base), -1);
  EXPECT_EQ(framebuffer(), map);
}

TEST(XorLines, InvertAndRestore) {
  start("");
  Screen before = framebuffer();
  // The cast wraps at 256, so column 300 holds 44 and the row covers every byte value.
  for (int x = 0; x < 640; ++x) platform::screen().row(10)[x] = static_cast<std::uint8_t>(x);
  before = framebuffer();
  xor_hline(20, 5, 10);  // either order
  for (int x = 0; x < 640; ++x) {
    // Both ends of the run belong to it: columns 5 and 20 are inverted, 4 and 21 are not.
    const int want = (x >= 5 && x <= 20) ? 255 - x : (x & 0xFF);
    EXPECT_EQ(platform::screen().row(10)[x], want) << x;
  }
  // Inverting twice gives the old value back, 255 - (255 - v) = v, which is how a line is removed
  // without saving what lay under it.
  xor_hline(5, 20, 10);
  EXPECT_EQ(framebuffer(), before);

  xor_vline(30, 12, 7);
  for (int y = 0; y < 480; ++y) {
    const int under = before[y * 640 + 7];
    const int want = (y >= 12 && y <= 30) ? 255 - under : under;
    EXPECT_EQ(platform::screen().row(y)[7], want) << y;
  }
  xor_vline(12, 30, 7);
  EXPECT_EQ(framebuffer(), before);
}

TEST(XorLines, RunsOffTheScreenAreSkipped) {
  start("", 'S');  // 320 x 200: row 240 and column 320 lie outside
  const Screen before = framebuffer();
  xor_hline(0, 319, 240);
  xor_vline(0, 199, 320);
  xor_hline(0, 319, -1);
  EXPECT_EQ(framebuffer(), before);
  // A run sticking out is inverted on its on-screen part.
  xor_hline(-5, 400, 3);
  // Rows are 320 bytes apart in this mode, so pixel x of row 3 is at 3 * 320 + x in the copy.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(platform::screen().row(3)[x], 255 - before[3 * 320 + x]);
}

TEST(ProfileOrder, CompareAndApply) {
  // Entries 1 and 3 are equal so that the comparison has a tie to report as 0.
  const float pos[] = {3.0f, 1.0f, 2.0f, 1.0f};
  std::copy(std::begin(pos), std::end(pos), arrays.pos.begin());
  EXPECT_EQ(compare_pos(arrays, 0, 1), 1);
  EXPECT_EQ(compare_pos(arrays, 1, 2), -1);
  EXPECT_EQ(compare_pos(arrays, 1, 3), 0);
  float values[] = {30, 10, 20, 11};
  // Each entry names the old index of the value that moves to that place: place 1 takes values[3],
  // which is 11.
  const std::int16_t order[] = {1, 3, 2, 0};
  apply_order(arrays, values, order, 4);
  EXPECT_EQ(std::vector<float>(std::begin(values), std::end(values)),
            (std::vector<float>{10, 11, 20, 30}));
}

TEST(LatProfile, SortsTheCrossingsAndTitlesTheLatitude) {
  const std::string base = write_lines("lat_sorted", {{3.0f, 30}, {1.0f, 10}, {2.0f, 20}});
  TempDir dir;
  const std::string shot = dir.file("profile.png");
  // Click on the start row 240 (latitude 40.5), then read the title and leave.
  start("click\n" + steps(8) + "snap " + shot + "\n" + LEAVE_EDITOR);
  // Set after start() and before the call, since lat_profile begins with its line on this row.
  last_lat_row = 240;
  const MapFrame frame = exact_frame();
  EXPECT_EQ(lat_profile(arrays, frame, base), 1);
  // The arrays are shared by the tests and not reset between them, so just the three entries of
  // this profile are compared. Positions and Z values must be reordered together: Z 10 belongs to
  // longitude 1 although its segment is stored second.
  EXPECT_EQ(std::vector<float>(arrays.pos.begin(), arrays.pos.begin() + 3),
            (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(arrays.z.begin(), arrays.z.begin() + 3),
            (std::vector<float>{10, 20, 30}));
  EXPECT_EQ(DelZ, 10);

  const IndexedImage img = read_indexed_png(shot);
  ASSERT_EQ(img.width, 640);
  // "%10.6f" right-aligns 40.500000 in ten characters: two blanks follow the equals sign.
  const char* title = "Looking North -- Latitude =  40.500000";
  expect_title(img, title);
}

TEST(LatProfile, CrossingsWithoutAPositionAreLeftOut) {
  // Before the three lines of SortsTheCrossings: segments whose points have no longitude
  // or an infinite one cross latitude 40.5 at positions that are not numbers.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string base = fixture_folder("lat_nan") + "/survey";
  // The unusable segments stand before, between and after the good ones, so dropping them must
  // neither leave gaps in the arrays nor pair a position with another crossing's Z.
  write_dataset(base, {{40, {{40.0f, nan}, {41.0f, nan}}},
                       {50, {{40.0f, 2.5f}, {41.0f, inf}}},
                       {60, {{40.5f, nan}}},
                       {30, {{40.0f, 3.0f}, {41.0f, 3.0f}}},
                       {10, {{40.0f, 1.0f}, {41.0f, 1.0f}}},
                       {70, {{40.0f, -inf}, {40.5f, -inf}, {41.0f, -inf}}},
                       {20, {{40.0f, 2.0f}, {41.0f, 2.0f}}}});
  start("click\n" + steps(8) + LEAVE_EDITOR);
  last_lat_row = 240;
  EXPECT_EQ(lat_profile(arrays, exact_frame(), base), 1);
  EXPECT_EQ(std::vector<float>(arrays.pos.begin(), arrays.pos.begin() + 3),
            (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(arrays.z.begin(), arrays.z.begin() + 3),
            (std::vector<float>{10, 20, 30}));
}

TEST(LatProfile, FewCrossingsLeaveTheMapAsItWas) {
  // Two north-south lines cross every row of 40..41; the east-west one at 40.5 adds a
  // third only on row 240.
  const std::string base = write_lines("lat_few", {{1.0f, 10}, {2.0f, 20}}, {{40.5f, 30}});
  // The pointer wanders over several rows before the click. Row 244, where it ends, is latitude
  // 100.5 - 244 / 4 = 39.5.
  expect_no_profile(base,
                    "move 0 100\nmove 0 300\nmove 0 200\nmove 0 244\n" + steps(2) + "click\n");
  // The picked row is remembered even though the call gave no profile.
  EXPECT_EQ(last_lat_row, 244);
}

TEST(LatProfile, LineStartsWhereTheLastPickEnded) {
  const std::string base = write_lines("lat_memory", {{1.0f, 10}});
  TempDir dir;
  const std::string first = dir.file("first.png"), second = dir.file("second.png");
  // One script serves two calls: the first click ends the first pick on row 300, and what follows
  // it is read by the second call. The idle steps let the line reach its place before each
  // snapshot or click.
  start("snap " + first + "\nmove 0 300\n" + steps(3) + "click\n" + steps(4) + "snap " + second +
        "\n" + steps(2) + "click\n");
  last_lat_row = 240;
  const MapFrame frame = exact_frame();
  draw_map(frame, base);
  const Screen map = framebuffer();
  EXPECT_EQ(lat_profile(arrays, frame, base), -1);
  EXPECT_EQ(last_lat_row, 300);
  EXPECT_EQ(lat_profile(arrays, frame, base), -1);
  EXPECT_EQ(framebuffer(), map);

  auto inverted_rows = [&](const IndexedImage& img) {
    std::vector<int> rows;
    for (int y = 0; y < 480; ++y) {
      // A row counts only if all of its pixels are inverted. An untouched row can't pass by
      // chance, because v = 255 - v has no whole-number solution.
      bool all = true;
      for (int x = 0; x < 640 && all; ++x) all = img.at(x, y) == 255 - map[y * 640 + x];
      if (all) rows.push_back(y);
    }
    return rows;
  };
  EXPECT_EQ(inverted_rows(read_indexed_png(first)), (std::vector<int>{240}));
  EXPECT_EQ(inverted_rows(read_indexed_png(second)), (std::vector<int>{300}));
}

TEST(LatProfile, StartRowOffTheSmallScreenComesBackWithThePointer) {
  const std::string base = write_lines("lat_small", {{1.0f, 10}});
  start(steps(6) + "click\n", 'S');
  // Row 240 is valid on the large screen but lies below the 200 rows of this one.
  last_lat_row = 240;
  MapFrame frame = exact_frame();
  draw_map(frame, base);
  const Screen map = framebuffer();
  EXPECT_EQ(lat_profile(arrays, frame, base), -1);
  EXPECT_EQ(last_lat_row, 199) << "the pointer is held on the screen's last row";
  EXPECT_EQ(framebuffer(), map);
}

TEST(LonProfile, StartsAtColumn320AndTitlesTheLongitude) {
  // East-west lines at latitudes 40.75, 40.25, 40.5 (file order) cross column 320,
  // longitude 5.
  const std::string base = write_lines("lon_sorted", {}, {{40.75f, 30}, {40.25f, 10}, {40.5f, 20}});
  TempDir dir;
  const std::string line = dir.file("line.png"), shot = dir.file("profile.png");
  // The first snapshot is taken before the click, while the selection line is still on the map;
  // the second shows the finished profile.
  start("snap " + line + "\nclick\n" + steps(8) + "snap " + shot + "\n" + LEAVE_EDITOR);
  last_lon_col = 320;
  const MapFrame frame = exact_frame();
  draw_map(frame, base);
  const Screen map = framebuffer();
  EXPECT_EQ(lon_profile(arrays, frame, base), 1);
  // For a longitude line the positions are latitudes, sorted upwards from the file order 40.75,
  // 40.25, 40.5.
  EXPECT_EQ(std::vector<float>(arrays.pos.begin(), arrays.pos.begin() + 3),
            (std::vector<float>{40.25f, 40.5f, 40.75f}));
  EXPECT_EQ(std::vector<float>(arrays.z.begin(), arrays.z.begin() + 3),
            (std::vector<float>{10, 20, 30}));
  EXPECT_EQ(framebuffer(), map) << "the map is drawn again on Return";

  const IndexedImage img = read_indexed_png(line);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int under = map[y * 640 + x];
      // Every pixel is checked, so the line must fill column 320 from top to bottom and leave the
      // rest of the map alone.
      ASSERT_EQ(img.at(x, y), x == 320 ? 255 - under : under) << x << "," << y;
    }
  }
  const IndexedImage profile = read_indexed_png(shot);
  // 5.000000 has eight characters, so the ten-wide field adds two blanks to the one after the
  // equals sign.
  const char* title = "Looking West -- Longitude =   5.000000";
  expect_title(profile, title);
}

TEST(LatProfile, FewerThanThreeCrossingsThatCountGiveNoProfile) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both cases hold at least three raw crossings of latitude 40.5 but only two that count, so
  // counting before filtering would wrongly give a profile.
  const struct {
    const char* name;
    std::vector<FixtureSegment> segments;
  } cases[] = {
      // Two segments joined on the line at longitude 1 and a third line: two crossings.
      {"a crossing seen twice counts once",
       {{10, {{40.0f, 1.0f}, {40.5f, 1.0f}}},
        {10, {{40.5f, 1.0f}, {41.0f, 1.0f}}},
        {20, {{40.0f, 2.0f}, {41.0f, 2.0f}}}}},
      {"crossings without a position do not count",
       {{10, {{40.0f, 1.0f}, {41.0f, 1.0f}}},
        {20, {{40.0f, nan}, {41.0f, nan}}},
        {30, {{40.5f, nan}}},
        {40, {{40.0f, 4.0f}, {41.0f, 4.0f}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = fixture_folder("lat_few_count") + "/survey";
    // The cases share one folder name, so each dataset is written immediately before it is used.
    write_dataset(base, c.segments);
    expect_no_profile(base, "click\n");
  }
}

}  // namespace
