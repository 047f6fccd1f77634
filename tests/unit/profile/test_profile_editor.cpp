#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset_files.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "platform/snapshot.h"
#include "profile/profile_arrays.h"
#include "profile/profile_editor.h"
#include "section/spline.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

// The arrays a profile is collected in (static: they are large).
ProfileArrays profile;

using Screen = std::vector<std::uint8_t>;
using Pixel = std::pair<int, int>;

constexpr const char* TITLE = "Looking North -- Latitude =  40.500000";

enum Button { MARK_Z, CHECK_X, CHECK_POINT, TIGHTEN, RETURN };

// The editor's input, one action after another. Polls are two input steps, keys queue up
// while the menu reads one a poll, and the pick's first poll only places the crosshair, so
// every action is padded with single steps (single ones: a snapshot after "idle N" would
// be written at its second step).
class Script {
 public:
  Script& menu(Button b) {
    for (; at_ < b; ++at_) text_ += "key Right\n";
    for (; at_ > b; --at_) text_ += "key Left\n";
    text_ += "key Enter\n";
    return steps(12);
  }
  Script& pick(int x, int y) {
    text_ += "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    steps(4);
    text_ += "key Enter\n";
    return steps(6);
  }
  Script& end_picks() {
    text_ += "key Esc\n";
    return steps(6);
  }
  Script& line(const std::string& l) {
    text_ += l + "\n";
    return *this;
  }
  Script& steps(int n) {
    for (int i = 0; i < n; ++i) text_ += "idle 1\n";
    return *this;
  }
  std::string text() const { return text_ + "idle 1000\n"; }

 private:
  std::string text_;
  int at_ = MARK_Z;  // the button the menu starts on
};

Screen framebuffer() {
  const auto& fb = platform::screen().fb;
  return {fb.begin(), fb.begin() + screen_width * screen_height};
}

std::uint8_t at(const Screen& s, int x, int y) {
  return s[y * screen_width + x];
}

// Runs the editor on the profile in the video mode of the letter and returns the screen
// it leaves.
Screen run_editor(const std::vector<float>& pos, const std::vector<float>& z, const Script& script,
                  char mode = 'X', std::int32_t del_z = 10, const char* title = TITLE) {
  platform::use_headless(script.text());
  adapter_started = 0;
  boot_video(mode);
  load_system_palette();
  has_mouse = 4;
  DelZ = del_z;
  std::copy(pos.begin(), pos.end(), profile.pos.begin());
  std::copy(z.begin(), z.end(), profile.z.begin());
  profile_editor(profile, static_cast<std::int16_t>(pos.size()), title);
  return framebuffer();
}

// Pixels of colour that draw_text puts for the text at (x, y), half size.
std::set<Pixel> text_pixels(int x, int y, const char* text) {
  fill_rect(0, 0, 0, screen_width, screen_height);
  draw_text(1, x, y, text, 2, GlyphTable);
  std::set<Pixel> out;
  const Screen s = framebuffer();
  for (int py = 0; py < screen_height; ++py)
    for (int px = 0; px < screen_width; ++px)
      if (at(s, px, py) == 1) out.insert({px, py});
  return out;
}

std::set<Pixel> pixels_of(const Screen& s, int colour, int x0, int y0, int x1, int y1) {
  std::set<Pixel> out;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (at(s, x, y) == colour) out.insert({x, y});
  return out;
}

// The message strip with one read-out, as the editor shows it.
Screen strip_with(const Screen& base, const char* text, int colour) {
  std::copy(base.begin(), base.end(), platform::screen().fb.begin());
  fill_rect(1, 0, screen_height - 16, screen_width, 15);
  draw_text(colour, 5, screen_height - 15, text, 2, GlyphTable);
  return framebuffer();
}

const std::vector<float> LINE_POS = {0, 1, 2};
const std::vector<float> LINE_Z = {10, 20, 30};  // collinear: the spline is the line itself

TEST(ProfileEditor, PlotGeometryAndColours) {
  Script s;
  s.menu(RETURN);
  const Screen got = run_editor(LINE_POS, LINE_Z, s);
  // Crossings at columns 32, 320, 608 and rows 456, 240, 24: a 6 x 6 outline in colour 4
  // from (column - 2, row - 2), drawn over frame and shadow.
  const Pixel crossings[] = {{32, 456}, {320, 240}, {608, 24}};
  auto marker = [&](int x, int y) {
    for (auto [cx, cy] : crossings)
      if (x >= cx - 2 && x <= cx + 3 && y >= cy - 2 && y <= cy + 3) return true;
    return false;
  };
  auto expect_black = [&](int x, int y) {
    if (!marker(x, y)) {
      EXPECT_EQ(at(got, x, y), 0) << x << "," << y;
    }
  };
  // Frame (31, 23) to (609, 457): its top, bottom and left side are not drawn over.
  for (int x = 31; x <= 609; ++x) {
    expect_black(x, 23);
    expect_black(x, 457);
  }
  for (int y = 23; y <= 457; ++y) expect_black(31, y);
  // Shadows: columns 24..31 from row 32, rows 458..465 from column 32 to 601.
  for (int y = 32; y <= 465; ++y)
    for (int x = 24; x <= 31; ++x) expect_black(x, y);
  for (int y = 458; y <= 464; ++y)  // row 465 is the title's top row in a 480-row mode
    for (int x = 32; x <= 601; ++x) expect_black(x, y);
  EXPECT_EQ(at(got, 23, 300), 15);
  EXPECT_EQ(at(got, 602, 460), 15);
  EXPECT_EQ(at(got, 300, 466), 15);
  for (auto [cx, cy] : crossings) {
    // The lines drawn after the markers cross their outlines.
    int fours = 0;
    for (int d = 0; d <= 5; ++d) {
      for (auto [x, y] : {Pixel{cx - 2 + d, cy - 2}, Pixel{cx - 2 + d, cy + 3},
                          Pixel{cx - 2, cy - 2 + d}, Pixel{cx + 3, cy - 2 + d}}) {
        const int v = at(got, x, y);
        EXPECT_TRUE(v == 4 || v == 5 || v == 8) << x << "," << y << ": " << v;
        fours += v == 4;
      }
    }
    EXPECT_GE(fours, 16) << cx;
    EXPECT_NE(at(got, cx + 4, cy - 2), 4) << cx;
    EXPECT_NE(at(got, cx - 3, cy - 2), 4) << cx;
  }
  // Guides: vertical in 3 from row 24 to 456, horizontal in 2 from column 32 to 610.
  EXPECT_EQ(at(got, 320, 100), 3);
  EXPECT_EQ(at(got, 320, 456), 3) << "a later vertical guide crosses an earlier horizontal one";
  EXPECT_EQ(at(got, 320, 457), 0);
  EXPECT_EQ(at(got, 500, 456), 2);
  EXPECT_EQ(at(got, 610, 240), 2);
  EXPECT_EQ(at(got, 611, 240), 15);
  EXPECT_EQ(at(got, 100, 24), 2);
  // The curve in 8 over the straight lines, within a pixel of the line (32,456)-(608,24).
  for (int x = 40; x <= 600; x += 40) {
    if (x == 320) continue;
    const int y = 456 - (x - 32) * 3 / 4;
    EXPECT_TRUE(at(got, x, y) == 8 || at(got, x, y - 1) == 8 || at(got, x, y + 1) == 8) << x;
  }
  for (auto [x, y] : pixels_of(got, 4, 36, 28, 604, 452))
    EXPECT_TRUE(marker(x, y)) << "no overshoot on a straight line: " << x << "," << y;
  // The title, centred at the bottom in colour 4.
  const int len = static_cast<int>(std::strlen(TITLE));
  const auto title = pixels_of(got, 4, 0, 465, 639, 479);
  EXPECT_EQ(title, text_pixels(320 - 7 * len / 2, 465, TITLE));
}

TEST(ProfileEditor, PlotTakesTheSamePixelsInEveryMode) {
  Script s;
  s.menu(RETURN);
  const Screen base = run_editor(LINE_POS, LINE_Z, s, 'X');
  const int base_width = screen_width;
  for (char mode : {'A', 'B'}) {
    const Screen got = run_editor(LINE_POS, LINE_Z, s, mode);
    ASSERT_GT(screen_width, base_width);
    for (int y = 23; y <= 464; ++y)
      for (int x = 24; x <= 610; ++x)
        ASSERT_EQ(got[y * screen_width + x], base[y * base_width + x])
            << mode << " " << x << "," << y;
    for (int x = 32; x <= 601; ++x) EXPECT_EQ(at(got, x, 465), 0) << mode << " " << x;
    const int len = static_cast<int>(std::strlen(TITLE));
    EXPECT_EQ(pixels_of(got, 4, 0, screen_height - 15, screen_width - 1, screen_height - 1),
              text_pixels(screen_width / 2 - 7 * len / 2, screen_height - 15, TITLE))
        << mode;
  }
  // The 320 x 200 screen shows the plot's top left corner, clipped; its title and strip
  // stand from row 185.
  const Screen small = run_editor(LINE_POS, LINE_Z, s, 'S');
  ASSERT_EQ(screen_width, 320);
  for (int y = 23; y < 185; ++y)
    for (int x = 24; x < 320; ++x)
      ASSERT_EQ(small[y * 320 + x], base[y * base_width + x]) << "S " << x << "," << y;
}

// (0, 0), (1, 0), (2, 10), (3, 10): the natural spline dips below 0 in the first stretch
// and rises above 10 in the last one, by more than the tolerance 1.
const std::vector<float> STEP_POS = {0, 1, 2, 3};
const std::vector<float> STEP_Z = {0, 0, 10, 10};

TEST(ProfileEditor, OvershootIsDrawnInTheWarningColourInsideTheFrame) {
  Script s;
  s.menu(RETURN);
  const Screen got = run_editor(STEP_POS, STEP_Z, s, 'X', 1);
  // Crossing columns 32, 224, 416, 608; away from their markers the colour 4 is curve.
  auto curve4 = [&](int x0, int x1) { return pixels_of(got, 4, x0, 24, x1, 456).size(); };
  EXPECT_GT(curve4(40, 210), 0u);
  EXPECT_GT(curve4(430, 600), 0u);
  EXPECT_GT(pixels_of(got, 8, 240, 24, 400, 456).size(), 0u);
  // The curve stays within the frame: nothing of it on the rows outside.
  for (int x = 32; x <= 608; ++x) {
    for (int y : {0, 20, 22}) {
      EXPECT_NE(at(got, x, y), 8);
    }
    for (int y = 458; y < 480; ++y) {
      EXPECT_NE(at(got, x, y), 8);
    }
  }
}

TEST(ProfileEditor, MarkZLabelsStandLeftOfThePlot) {
  struct Case {
    std::vector<float> z;
    std::vector<const char*> labels;
    std::vector<int> x;  // where each label starts
  } cases[] = {
      {{25, 75, 125}, {"25", "75", "125"}, {16, 16, 9}},
      {{10000, 20000, 30000}, {"10000", "20000", "30000"}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string before_png = dir.file("before.png");
    Script s;
    s.steps(2).line("snap " + before_png).menu(MARK_Z).menu(RETURN);
    const Screen after = run_editor(LINE_POS, c.z, s);
    const IndexedImage before = read_indexed_png(before_png);
    ASSERT_EQ(before.width, 640);
    // Rows 456, 240 and 24 less 6: 450, 234, 18.
    const int rows[] = {450, 234, 18};
    std::set<Pixel> want;
    for (int i = 0; i < 3; ++i) {
      for (const Pixel& p : text_pixels(c.x[i], rows[i], c.labels[i])) want.insert(p);
    }
    for (int y = 16; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (want.count({x, y})) {
          EXPECT_EQ(at(after, x, y), 4) << c.labels[2] << " " << x << "," << y;
        } else {
          EXPECT_EQ(at(after, x, y), before.at(x, y)) << c.labels[2] << " " << x << "," << y;
        }
      }
    }
  }
}

TEST(ProfileEditor, CheckXReportsTheNearestCrossingLowerOnATie) {
  struct Case {
    int column;
    const char* text;
  } cases[] = {
      {176, "X[1] = 0  Y[1] = 10"},  // halfway between columns 32 and 320
      {177, "X[2] = 1  Y[2] = 20"},
      {630, "X[3] = 2  Y[3] = 30"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string plot_png = dir.file("plot.png");
    Script s;
    s.steps(2).line("snap " + plot_png).menu(CHECK_X).pick(c.column, 300).end_picks().menu(RETURN);
    const Screen got = run_editor(LINE_POS, LINE_Z, s);
    const Screen want = strip_with(read_indexed_png(plot_png).pixels, c.text, 3);
    for (int y = 16; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        ASSERT_EQ(at(got, x, y), at(want, x, y)) << c.text << " " << x << "," << y;
  }
}

TEST(ProfileEditor, CheckPointReadsTheSplineAndWarns) {
  struct Case {
    std::vector<float> pos, z;
    int column;
    int colour;
  } cases[] = {
      {LINE_POS, LINE_Z, 176, 3},  // on the line: within the bracket
      {LINE_POS, LINE_Z, 20, 5},   // left of the crossings
      {LINE_POS, LINE_Z, 620, 5},  // right of them
      {STEP_POS, STEP_Z, 128, 7},  // the dip below the flat first stretch
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string plot_png = dir.file("plot.png");
    Script s;
    s.steps(2)
        .line("snap " + plot_png)
        .menu(CHECK_POINT)
        .pick(c.column, 300)
        .end_picks()
        .menu(RETURN);
    const Screen got = run_editor(c.pos, c.z, s, 'X', 1);

    const float posmin = c.pos.front();
    const float posrange = c.pos.back() - c.pos.front();
    const auto x =
        static_cast<float>(static_cast<float>(c.column - 32) * posrange * (1.0 / 576.0) + posmin);
    float y = 0, dist = 0;
    splint_bracket(c.pos.data(), c.z.data(), profile.y2.data(),
                   static_cast<std::int16_t>(c.pos.size()), x, y, dist, 1.0f);
    char text[96];
    std::snprintf(text, sizeof text, "X = %0.10g  Y = %0.10g  dist = %010g", static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(dist));
    if (c.colour == 5) {
      EXPECT_EQ(y, -9999.0f);
      EXPECT_EQ(dist, -1.0f);
    }
    const Screen want = strip_with(read_indexed_png(plot_png).pixels, text, c.colour);
    for (int yy = 16; yy < 480; ++yy)
      for (int xx = 0; xx < 640; ++xx)
        ASSERT_EQ(at(got, xx, yy), at(want, xx, yy))
            << text << " colour " << c.colour << " at " << xx << "," << yy;
  }
}

// Every pixel the start curve drew in 8 is 7 after the refit, its warning pixels 11, and
// nothing else changed.
void expect_redrawn_in_tighten_colours(const IndexedImage& before, const Screen& after) {
  int elevens = 0;
  for (int y = 16; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int b = before.at(x, y), a = at(after, x, y);
      if (b == 8) {
        ASSERT_EQ(a, 7) << x << "," << y;
      } else if (a == 11) {
        ASSERT_EQ(b, 4) << x << "," << y;
        ++elevens;
      } else {
        ASSERT_EQ(a, b) << x << "," << y;
      }
    }
  }
  EXPECT_GT(elevens, 0);
}

TEST(ProfileEditor, TightenWithoutANumberRedrawsTheStartCurve) {
  for (const char* entry : {"key Esc", "key Enter", "type 1\nkey Enter", "type x\nkey Enter"}) {
    TempDir dir;
    const std::string plot_png = dir.file("plot.png");
    Script s;
    s.steps(2).line("snap " + plot_png).menu(TIGHTEN).line(entry).steps(6).menu(RETURN);
    const Screen got = run_editor(STEP_POS, STEP_Z, s, 'X', 1);
    SCOPED_TRACE(entry);
    expect_redrawn_in_tighten_colours(read_indexed_png(plot_png), got);
  }
}

TEST(ProfileEditor, TightenWithZeroDrawsStraightLinesInSeven) {
  TempDir dir;
  const std::string plot_png = dir.file("plot.png");
  Script s;
  s.steps(2).line("snap " + plot_png).menu(TIGHTEN).line("type 0\nkey Enter").steps(6).menu(RETURN);
  const Screen got = run_editor(STEP_POS, STEP_Z, s, 'X', 1);
  EXPECT_TRUE(pixels_of(got, 11, 0, 0, 639, 479).empty());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(profile.y2[i], 0.0f) << i;
  // The crossings' rows are those of the horizontal guides, seen right of the frame.
  std::vector<int> rows;
  for (int y = 0; y < 480; ++y)
    if (at(got, 610, y) == 2) rows.push_back(y);
  ASSERT_EQ(rows.size(), 2u);
  const double r0 = rows[1], r10 = rows[0];
  // Straight lines (32, r0) - (224, r0) - (416, r10) - (608, r10).
  for (int x = 40; x < 220; x += 20) EXPECT_EQ(at(got, x, rows[1]), 7) << x;
  const auto sevens = pixels_of(got, 7, 0, 0, 639, 479);
  EXPECT_GT(sevens.size(), 576u);
  for (auto [x, y] : sevens) {
    const double line_y = x <= 224 ? r0 : x >= 416 ? r10 : r0 + (x - 224) * (r10 - r0) / 192.0;
    EXPECT_LE(std::abs(y - line_y), 4.0) << x << "," << y;
  }
}

TEST(ProfileEditor, SecondTightenStartsFromFlexibilityOne) {
  Script s;
  s.menu(TIGHTEN)
      .line("type 0.25\nkey Enter")
      .steps(6)
      .menu(TIGHTEN)
      .line("key Esc")
      .steps(6)
      .menu(RETURN);
  run_editor(STEP_POS, STEP_Z, s, 'X', 1);
  std::vector<float> y2(4), work(4);
  spline(STEP_POS.data(), STEP_Z.data(), 4, y2.data(), work.data(), NATURAL_FLEX);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(profile.y2[i], y2[i]) << i;
  EXPECT_NE(y2[1], 0.0f);
}

TEST(ProfileEditor, AltFInTheBoxLeavesOnlyTheTightenedCurve) {
  TempDir dir;
  dir.write("one.atr", "x");
  ScopedCwd cwd(dir.path());
  Script s;
  s.menu(TIGHTEN).line("key Alt+F").steps(20).line("key Enter").steps(20).menu(RETURN);
  const Screen got = run_editor(STEP_POS, STEP_Z, s, 'X', 1);
  EXPECT_EQ(platform::screen().mode, 25);
  std::set<int> colours(got.begin(), got.end());
  EXPECT_EQ(colours, (std::set<int>{0, 7, 11}));
}

TEST(ProfileEditor, EqualValuesGetAFixedRange) {
  Script s;
  s.menu(RETURN);
  // All Z equal: the crossings lie on the middle row 240.
  Screen got = run_editor(LINE_POS, {50, 50, 50}, s);
  for (int cx : {32, 320, 608}) EXPECT_EQ(at(got, cx - 2, 238), 4) << cx;
  // All positions equal: the crossings stand in the middle column 320, nothing fitted.
  got = run_editor({1, 1, 1}, LINE_Z, s);
  for (int cy : {456, 240, 24}) EXPECT_EQ(at(got, 318, cy - 2), 4) << cy;
  EXPECT_TRUE(pixels_of(got, 8, 0, 0, 639, 479).empty());
  EXPECT_EQ(flat_range_half(50), 1.0f);
  EXPECT_FLOAT_EQ(flat_range_half(-1.0e6f), 1000.0f);
}

}  // namespace
