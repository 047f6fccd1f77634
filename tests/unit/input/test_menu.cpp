#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/font.h"
#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "input/menu.h"
#include "input/menu_tables.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/mouse_driver.h"
#include "platform/screen_state.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

using Place = std::pair<int, int>;  // row, column

// The headless machine, recording every pointer placement the program makes.
class PlacementRecorder final : public platform::Backend {
 public:
  PlacementRecorder(std::unique_ptr<platform::Backend> inner, std::vector<Place>& placed)
      : inner_(std::move(inner)), placed_(placed) {}
  bool has_mouse() override { return inner_->has_mouse(); }
  int adapter_start() override { return inner_->adapter_start(); }
  bool mode_available(int mode) override { return inner_->mode_available(mode); }
  void mode_changed() override { inner_->mode_changed(); }
  void input_step(bool blocking) override { inner_->input_step(blocking); }
  void pointer_placed() override {
    placed_.emplace_back(platform::pointer_state().y, platform::pointer_state().x);
    inner_->pointer_placed();
  }
  void restore() override { inner_->restore(); }
  void console_echo(std::string_view text) override { inner_->console_echo(text); }

 private:
  std::unique_ptr<platform::Backend> inner_;
  std::vector<Place>& placed_;
};

std::uint8_t picture(int x, int y) {
  return static_cast<std::uint8_t>(16 + (x * 3 + y * 5) % 200);
}

struct Screen {
  char type;
  int mode, width, height;
  int bw, bh, d;
};
constexpr Screen VGA{'X', 25, 640, 480, 79, 16, 2};
constexpr Screen LOW{'S', 19, 320, 200, 39, 10, 4};
constexpr Screen XGA{'B', 27, 1024, 768, 127, 16, 2};

// An expected screen, drawn pixel by pixel from the menu's geometry.
struct Expected {
  int width, height;
  std::vector<std::uint8_t> px;

  void set(int x, int y, int c) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      px[y * width + x] = static_cast<std::uint8_t>(c);
  }
  void fill(int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) set(x, y, c);
    }
  }
  void outline(int x1, int y1, int x2, int y2, int c) {
    for (int x = x1; x <= x2; ++x) set(x, y1, c), set(x, y2, c);
    for (int y = y1; y <= y2; ++y) set(x1, y, c), set(x2, y, c);
  }
  // Text through the font on a scratch copy of the live screen.
  void text(const char* s, int x, int y, int d, int c) {
    platform::ScreenState& live = platform::screen();
    const auto keep = live.fb;
    std::fill(live.fb.begin(), live.fb.end(), 0);
    draw_text(1, x, y, s, d, GlyphTable);
    for (int r = 0; r < height; ++r) {
      for (int k = 0; k < width; ++k) {
        if (live.row(r)[k] != 0) set(k, r, c);
      }
    }
    live.fb = keep;
  }
};

// Scripts start with a few idle steps: the menu places the pointer at its own position
// after its first input queries, which would undo an earlier move.
class MenuRun : public ::testing::Test {
 protected:
  void start(const std::string& script, const Screen& s = VGA) {
    screen = s;
    std::string error;
    auto headless = platform::make_headless_backend(script + "idle 2000\n", error);
    ASSERT_TRUE(headless) << error;
    platform::set_backend(std::make_unique<PlacementRecorder>(std::move(headless), placed));
    platform::reset_machine();
    kit::set_mode(s.mode);
    screen_width = static_cast<std::int16_t>(s.width);
    screen_height = static_cast<std::int16_t>(s.height);
    current_video_type = s.type;
    has_mouse = 4;
    pointer_start(4);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) platform::screen().row(y)[x] = picture(x, y);
    }
    before = frame();
    placed.clear();
  }

  char run(MenuTable table = MainMenu) {
    return run_menu(table, 1, 3, 4, 0, 0, screen.width - 1, 0, screen.height - 1, 200, 150, row,
                    col);
  }

  std::vector<std::uint8_t> frame() const {
    const auto& fb = platform::screen().fb;
    return {fb.begin(), fb.begin() + screen.width * screen.height};
  }

  Expected picture_only() const { return {screen.width, screen.height, before}; }

  // The bar with entry `lit` highlighted (-1: none).
  Expected bar(MenuTable table, int m, int lit) const {
    Expected e = picture_only();
    const int bw = screen.bw, bh = screen.bh;
    e.fill(0, 0, m * bw - 1, bh - 1, 1);
    for (int i = 0; i < m; ++i) entry(e, table[i], i, table[i].enabled > 0 ? 3 : 0, 3);
    if (lit >= 0) entry(e, table[lit], lit, table[lit].enabled > 0 ? 4 : 3, 4);
    return e;
  }

  void entry(Expected& e, const MenuEntry& m, int i, int label, int frame_colour) const {
    const int bw = screen.bw, bh = screen.bh;
    e.text(m.label, i * bw + 2, 2, screen.d, label);
    e.outline(i * bw, 0, (i + 1) * bw, bh - 1, frame_colour);
    if (m.count > 0) e.fill(i * bw, bh - 2, (i + 1) * bw - 1, bh - 2, frame_colour);
  }

  // Entry i's list opened over the bar, item `lit` highlighted (-1: none).
  void list(Expected& e, const MenuEntry& m, int i, int lit) const {
    const int bw = screen.bw, bh = screen.bh, n = m.count;
    entry(e, m, i, 4, 3);
    e.fill(i * bw, bh, (i + 1) * bw - 1, (n + 1) * bh - 1, 1);
    e.outline(i * bw, bh, (i + 1) * bw - 1, (n + 1) * bh - 1, 3);
    for (int k = 0; k < n; ++k) {
      const int c = k == lit ? 4 : 3;
      e.text(m.items[k].label, i * bw + 2, (k + 1) * bh + 2, screen.d, c);
    }
  }

  void expect_image(const std::string& png, const Expected& e) const {
    const IndexedImage img = read_indexed_png(dir.file(png));
    ASSERT_EQ(img.width, e.width) << png;
    ASSERT_EQ(img.height, e.height) << png;
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < e.height; ++y) {
      for (int x = 0; x < e.width; ++x) {
        const int got = img.at(x, y), want = e.px[y * e.width + x];
        if (got != want && wrong++ < 8)
          first << " (" << x << "," << y << ") " << got << "!=" << want;
      }
    }
    EXPECT_EQ(wrong, 0) << png << ":" << first.str();
  }

  std::string snap(const std::string& name) const { return "snap " + dir.file(name) + "\n"; }

  TempDir dir;
  Screen screen = VGA;
  std::vector<std::uint8_t> before;
  std::vector<Place> placed;
  std::int16_t row = 5, col = 0;
};

TEST_F(MenuRun, BarGeometryOnEveryScreenSize) {
  struct Case {
    Screen s;
    const std::array<MenuEntry, 6>& table;
    int covered;  // last column of the bar
  } cases[] = {{VGA, MainMenu, 394}, {LOW, ProfileMenu, 194}, {XGA, MainMenu, 634}};
  for (const Case& c : cases) {
    start("idle 20\n" + snap("bar.png") + "key Esc\n", c.s);
    EXPECT_EQ(run(c.table), 27);
    EXPECT_EQ(5 * c.s.bw - 1, c.covered);
    expect_image("bar.png", bar(c.table, 5, 0));  // the pointer at (5, 0) lights entry 0
    EXPECT_EQ(frame(), before);
  }
}

TEST_F(MenuRun, AnalyzeListCoversColumns79To157AndRows16To79) {
  col = 100;
  // A list is left by the pointer on its first row; pushing up closes it, then Esc.
  start("idle 10\nkey Down\nidle 10\n" + snap("open.png") + "move 100 0\nidle 10\nkey Esc\n");
  EXPECT_EQ(run(), 27);
  Expected e = bar(MainMenu, 5, 1);
  list(e, MainMenu[1], 1, 0);
  expect_image("open.png", e);
  EXPECT_EQ(frame(), before);
}

TEST_F(MenuRun, RightThreeTimesThenEnterChoosesProcess) {
  start("key Right\nkey Right\nkey Right\nkey Enter\n");
  EXPECT_EQ(run(), 'p');
  EXPECT_EQ(placed, (std::vector<Place>{{5, 0}, {5, 0}, {5, 79}, {5, 158}, {5, 237}, {200, 150}}));
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 237);
  EXPECT_EQ(frame(), before);
  const auto& p = platform::pointer_state();
  EXPECT_EQ((std::vector<int>{p.xmin, p.xmax, p.ymin, p.ymax}), (std::vector<int>{0, 639, 0, 479}));
  EXPECT_EQ(pointer_scale, 4);
}

TEST_F(MenuRun, DownOpensAnalyzeDownAgainLightsCheckLatEnterChoosesIt) {
  col = 100;
  start("idle 10\nkey Down\nidle 10\n" + snap("first.png") + "key Down\nidle 10\n" +
        snap("second.png") + "key Enter\n");
  EXPECT_EQ(run(), 'T');
  // Down lands on the bar's last row, which opens the list with the pointer on row 24;
  // every key in a list puts the pointer back at the menu's own position.
  EXPECT_EQ(
      placed,
      (std::vector<Place>{
          {5, 100}, {5, 100}, {15, 100}, {24, 100}, {40, 100}, {40, 100}, {7, 100}, {200, 150}}));
  Expected first = bar(MainMenu, 5, 1);
  list(first, MainMenu[1], 1, 0);
  expect_image("first.png", first);
  Expected second = bar(MainMenu, 5, 1);
  list(second, MainMenu[1], 1, 1);
  expect_image("second.png", second);
  EXPECT_EQ(frame(), before);
  // The stored position is row 7 of the bar in the list's button.
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 100);
}

// Keys typed ahead, one a step: each arrow's position counts in the pass that reads it.
TEST_F(MenuRun, KeysTypedAheadChooseWhatTheyPointAt) {
  struct Case {
    const char* script;
    char key;
  } cases[] = {
      {"key Right\nkey Down\nkey Down\nkey Enter\n", 'T'},  // Analyze, Check Lat
      {"key Right\nkey Down\nkey Enter\n", 'm'},            // Analyze, Valid Area
      {"key Right\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", 'M'},
      {"key Right\nkey Right\nkey Enter\n", 'r'},
      {"key Right\nkey Right\nkey Right\nkey Right\nkey Left\nkey Enter\n", 'p'},
  };
  for (const Case& c : cases) {
    row = 5, col = 0;
    // Should the keys go astray, pushing up out of a list and Esc end the menu.
    start(std::string(c.script) + "idle 10\nmove 100 0\nidle 10\nkey Esc\n");
    EXPECT_EQ(run(), c.key) << c.script;
    EXPECT_EQ(frame(), before) << c.script;
  }
}

TEST_F(MenuRun, NextCallStartsOnTheListsButtonWithTheListClosed) {
  col = 100;
  start(R"(idle 10
key Down
idle 10
key Down
idle 10
key Enter
idle 20
)" + snap("again.png") +
        "key Esc\n");
  EXPECT_EQ(run(), 'T');
  EXPECT_EQ(run(), 27);
  expect_image("again.png", bar(MainMenu, 5, 1));
  EXPECT_EQ(frame(), before);
}

TEST_F(MenuRun, UpFromTheFirstItemClosesTheList) {
  col = 100;
  start("idle 10\nkey Down\nidle 10\nkey Up\nidle 10\n" + snap("closed.png") +
        "key Left\nidle 10\nkey Esc\n");
  EXPECT_EQ(run(), 27);
  // Leaving the list makes row 7 the menu's own row, where Left then starts from.
  EXPECT_EQ(
      placed,
      (std::vector<Place>{
          {5, 100}, {5, 100}, {15, 100}, {24, 100}, {16, 100}, {7, 100}, {7, 21}, {200, 150}}));
  // Back on the bar: the open button keeps its lit caption inside a normal frame.
  Expected e = bar(MainMenu, 5, 1);
  entry(e, MainMenu[1], 1, 4, 3);
  expect_image("closed.png", e);
}

TEST_F(MenuRun, PointerPushedAgainstTheLimitsOpensAndClosesTheList) {
  start("idle 4\nmove 100 40\nidle 10\nmove 100 0\nidle 10\nkey Esc\n");
  EXPECT_EQ(run(), 27);
  EXPECT_EQ(placed, (std::vector<Place>{{5, 0}, {5, 0}, {24, 100}, {7, 100}, {200, 150}}));
}

TEST_F(MenuRun, EscapeCancelsAndLeavesTheScreenAsItWas) {
  start("idle 4\nmove 170 9\nidle 10\nkey Esc\n");
  EXPECT_EQ(run(), 27);
  EXPECT_EQ(frame(), before);
  EXPECT_EQ(row, 9);
  EXPECT_EQ(col, 170);
  EXPECT_EQ(placed.back(), (Place{200, 150}));
  const auto& p = platform::pointer_state();
  // A cancel confines the pointer to one beyond the last pixel.
  EXPECT_EQ((std::vector<int>{p.xmin, p.xmax, p.ymin, p.ymax}), (std::vector<int>{0, 640, 0, 480}));
  EXPECT_EQ(pointer_scale, 4);
}

TEST_F(MenuRun, EscapeInsideAListDoesNothing) {
  col = 100;
  start("idle 10\nkey Down\nidle 10\nkey Esc\nidle 10\nkey Down\nidle 10\nkey Enter\n");
  EXPECT_EQ(run(), 'T');
}

TEST_F(MenuRun, ClicksActOnRelease) {
  struct Case {
    const char* script;
    char key;
  } cases[] = {
      // Pressed over Reset, dragged to Exit and released: the press position counts.
      {"idle 4\nmove 200 5\nidle 10\npress left\nidle 10\nmove 350 5\nidle 10\nrelease left\n",
       'r'},
      {"idle 4\nmove 200 5\nidle 10\npress right\nidle 10\nrelease right\n", 27},
  };
  for (const Case& c : cases) {
    row = 5, col = 0;
    // Should the keys go astray, pushing up out of a list and Esc end the menu.
    start(std::string(c.script) + "idle 10\nmove 100 0\nidle 10\nkey Esc\n");
    EXPECT_EQ(run(), c.key) << c.script;
    EXPECT_EQ(platform::pointer_state().buttons, 0) << "returned before the release";
    EXPECT_EQ(col, 200);
    EXPECT_EQ(frame(), before);
  }
}

TEST_F(MenuRun, ClickOnAListItem) {
  start("idle 4\nmove 100 5\nidle 10\nclick\nidle 10\nmove 100 70\nidle 10\nclick\n");
  EXPECT_EQ(run(), 'M');  // rows 64..79 hold the fourth item
  EXPECT_EQ(row, 7);
  EXPECT_EQ(frame(), before);
}

TEST_F(MenuRun, TablesWithoutEntriesReturn27WithoutDrawing) {
  const char high[] = {static_cast<char>(200), 0};
  for (const char* label : {"*", "", high}) {
    const MenuEntry table[] = {{label, 'q', 1, 0, {}}, {"Later", 'l', 1, 0, {}}};
    start("idle 5\n");
    const auto limits = platform::pointer_state();
    EXPECT_EQ(run(table), 27);
    EXPECT_EQ(frame(), before);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(platform::pointer_state().xmax, limits.xmax);
    EXPECT_EQ(pointer_scale, 4);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 0);
  }
}

TEST_F(MenuRun, DisabledEntriesAndItemsCannotBeChosen) {
  const MenuEntry table[] = {
      {"One", 'a', 1, 0, {}},
      {"Two", 'b', 0, 0, {}},
      {"List", ' ', 1, 2, {{{"Off", 'c', 0}, {"On", 'd', 1}}}},
      {"*", 0, 0, 0, {}},
  };
  start("idle 4\n" + snap("disabled.png") + "key Right\nidle 6\nkey Enter\nidle 6\nkey Right\n" +
        "idle 6\nkey Enter\nidle 6\nkey Enter\nidle 6\nkey Down\nidle 6\nkey Enter\n");
  EXPECT_EQ(run(table), 'd');
  expect_image("disabled.png", bar(table, 3, 0));  // "Two" in the disabled colour
}

TEST_F(MenuRun, AtMostEightEntriesAreShown) {
  std::vector<MenuEntry> table(9, MenuEntry{"E", 'e', 1, 0, {}});
  start("idle 10\n" + snap("eight.png") + "key Esc\n");
  EXPECT_EQ(run(table), 27);
  const IndexedImage img = read_indexed_png(dir.file("eight.png"));
  EXPECT_EQ(img.at(8 * 79, 0), 3) << "the eighth frame's right side";
  EXPECT_EQ(img.at(8 * 79 + 1, 0), before[8 * 79 + 1]);
}

void* fail_at_37(std::size_t bytes) {
  static int calls = 0;
  return calls++ == 37 ? nullptr : std::malloc(bytes);
}

TEST_F(MenuRun, FailedRowAllocationEndsInTextMode) {
  const std::string out = dir.file("stdout.txt");
  EXPECT_EXIT(
      {
        start("idle 10\n");
        if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
        menu_row_allocate = fail_at_37;
        run();
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "i = 37   malloc failed\n\n");
}

}  // namespace
