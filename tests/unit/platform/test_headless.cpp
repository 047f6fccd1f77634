#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "graphics/kit.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/screen_state.h"
#include "platform/snapshot.h"
#include "platform/status_strip.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

TEST(Headless, OneEventPerStep) {
  use_headless(R"(move 5 6
key a
idle 2
press right
)");
  mouse_reset();
  int x = 0, y = 0, b = 0;
  mouse_read(x, y, b);  // step 1: move
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  EXPECT_TRUE(key_waiting());  // no step: the key is the next line
  EXPECT_EQ(read_key(), 'a');  // step 2: idle
  mouse_read(x, y, b);         // step 3: idle
  EXPECT_EQ(b, 0);
  mouse_read(x, y, b);  // step 4: press right
  EXPECT_EQ(b, 2);
}

// However often long work tests for a key, the script does not move on, so a script
// does not depend on the size of the dataset.
TEST(Headless, AKeyTestTakesNoStepAndSeesOnlyAKey) {
  TempDir dir;
  use_headless("idle 2\nmove 7 8\nsnap " + dir.file("unused.txt") + "\nkey b\n");
  mouse_reset();
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(key_waiting()) << "idle holds";
  int x = 0, y = 0, b = 0;
  mouse_read(x, y, b);
  mouse_read(x, y, b);
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(key_waiting()) << "a move waits for a poll";
  mouse_read(x, y, b);
  EXPECT_EQ(x, 7);
  EXPECT_TRUE(key_waiting()) << "the key behind the snapshot";
  EXPECT_TRUE(std::filesystem::exists(dir.file("unused.txt")));
  EXPECT_EQ(read_key(), 'b');
}

// Once the script has ended, the next input query of any kind ends the run, even with
// keys still queued that nobody reads; the keys a key read takes are delivered first.
TEST(Headless, AfterTheLastLineEveryQueryEndsWithStatus3) {
  int x = 0, y = 0, b = 0;
  const struct {
    const char* script;
    std::function<void()> loop;
  } cases[] = {
      {"",
       [] {
         for (;;) key_waiting();
       }},
      {"idle 2\n",
       [&] {
         for (;;) mouse_read(x, y, b);
       }},
      {"press right\nidle 5\nkey n\n",
       [&] {
         for (;;) mouse_release_count(1, x, y);
       }},
      {"key n\n",
       [&] {
         for (;;) mouse_read(x, y, b);
       }},
      {"type ab\nsnap x.txt\n",
       [] {
         if (read_key() == 'a' && read_key() == 'b' && !std::filesystem::exists("x.txt")) {
           read_key();
         }
       }},
      {"snap x.txt\n",
       [&] {
         for (;;) key_waiting(), mouse_read(x, y, b);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Made out here: the run ends by exit() inside the child, past any destructor there.
    const TempDir dir;
    EXPECT_EXIT(
        {
          if (chdir(dir.path().c_str()) != 0) std::abort();
          use_headless(c.script);
          mouse_reset();
          c.loop();
        },
        ::testing::ExitedWithCode(3), "input script ended");
  }
}

TEST(Headless, ClickReleasesAfterThePressWasSeen) {
  use_headless("click left\nidle 10\n");
  mouse_reset();
  EXPECT_FALSE(key_waiting());  // the press lands on a key test
  int x, y, b;
  mouse_read(x, y, b);
  EXPECT_EQ(b, 1) << "a position read sees the press";
  mouse_read(x, y, b);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(mouse_release_count(LEFT_BUTTON, x, y), 1);
  EXPECT_EQ(mouse_release_count(LEFT_BUTTON, x, y), 0) << "querying clears the count";
}

TEST(Headless, ExtendedKeysArriveAsZeroThenScanCode) {
  use_headless("key Up\ntype hi\nkey Alt+F\n");
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), SCAN_UP);
  EXPECT_EQ(read_key(), 'h');
  EXPECT_EQ(read_key(), 'i');
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), 0x21);
}

TEST(Headless, NoMouseAndAdapterLines) {
  use_headless("mouse none\nadapter modes 25\n");
  EXPECT_EQ(mouse_reset(), -1);
  EXPECT_TRUE(kit::test_mode(25, 1));
  EXPECT_FALSE(kit::test_mode(27, 1));
  EXPECT_EQ(kit::svga_start(0), 0);
  use_headless("adapter none\n");
  EXPECT_LT(kit::svga_start(0), 0);
  EXPECT_EQ(mouse_reset(), 3);
}

TEST(Headless, SnapWritesIndexedPngOfTheFramebufferAndDac) {
  TempDir dir;
  const std::string png = dir.file("screen.png");
  use_headless("snap " + png + "\nidle 1\n");
  kit::set_mode(19);  // 320x200
  const std::uint8_t dac[6] = {63, 0, 32, 1, 2, 3};
  kit::load_dac(7, 2, dac);
  kit::set_colour(7);
  kit::point(3, 4);
  kit::set_colour(8);
  kit::point(319, 199);
  int x, y, b;
  mouse_read(x, y, b);  // one step: the snapshot is written first

  const IndexedImage img = read_indexed_png(png);
  ASSERT_EQ(img.width, 320);
  ASSERT_EQ(img.height, 200);
  EXPECT_EQ(img.at(3, 4), 7);
  EXPECT_EQ(img.at(319, 199), 8);
  EXPECT_EQ(img.at(0, 0), 0);
  ASSERT_EQ(img.palette.size(), 256u);
  EXPECT_EQ(img.palette[7], (std::array<std::uint8_t, 3>{255, 0, 130}));
  EXPECT_EQ(img.palette[8], (std::array<std::uint8_t, 3>{4, 8, 12}));
  EXPECT_FALSE(img.has_time_chunk);
}

TEST(Headless, StatusWritesTheStripTextWithoutAStepAndNeverLoadsTheWindow) {
  TempDir dir;
  use_headless("move 30 40\nstatus " + dir.file("strip.txt") + "\nidle 1\n");
  kit::set_mode(19);
  {
    const StatusView view([](int x, int y) {
      StatusText t;
      t.where = "at " + std::to_string(x) + " " + std::to_string(y);
      t.hint = "left: pick";
      t.legend = {{224, "100"}, {255, "250"}};
      return t;
    });
    int x = 0, y = 0, b = 0;
    mouse_read(x, y, b);  // the move
    mouse_read(x, y, b);  // the status line, then the idle step
    status_message("saved");
  }
  std::ifstream in(dir.file("strip.txt"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "at 30 40\nleft: pick\n100 250\n");

  std::ifstream maps("/proc/self/maps");
  std::stringstream mapped;
  mapped << maps.rdbuf();
  EXPECT_EQ(mapped.str().find("libSDL2"), std::string::npos) << "a run without a window";
}

TEST(Headless, EqualScreensGiveEqualFiles) {
  TempDir dir;
  auto draw_and_snap = [&](const std::string& name) {
    use_headless("snap " + dir.file(name) + "\nidle 1\n");
    kit::set_mode(19);
    kit::set_colour(9);
    kit::move_to(0, 10);
    kit::draw_to(100, 10);
    int x, y, b;
    mouse_read(x, y, b);
    std::ifstream in(dir.file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(draw_and_snap("a.png"), draw_and_snap("b.png"));
}

TEST(Headless, TextSnapshotHoldsCharactersThenAttributes) {
  use_headless("idle 1\n");
  ScreenState& s = screen();
  s.text[0][0] = {0xC9, 0x71};
  s.text[0][1] = {'A', 0x1F};
  console_printf("\nhi");  // console output lands at the console cursor
  const std::string text = text_snapshot();
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "\u2554A" + std::string(78, ' '));
  std::getline(lines, line);
  EXPECT_EQ(line, "hi" + std::string(78, ' '));
  for (int i = 2; i < 25; ++i) std::getline(lines, line);
  std::getline(lines, line);
  std::string attrs = "711F";
  for (int i = 2; i < 80; ++i) attrs += "07";
  EXPECT_EQ(line, attrs);
}

// A text screen asked for as a .png is a picture of its cells: 8x16 each, the
// background colour of the attribute, a block of the foreground colour where a
// character stands (a full block fills the cell).
TEST(Headless, TextScreenSnappedAsPngShowsCellsInTheirColours) {
  TempDir dir;
  use_headless("snap " + dir.file("text.png") + "\nidle 1\n");
  ScreenState& s = screen();
  s.text[0][0] = {'A', 0x1E};     // yellow on blue
  s.text[0][1] = {' ', 0x40};     // red, blank
  s.text[24][79] = {0xDB, 0x0C};  // full block, light red
  int x, y, b;
  mouse_read(x, y, b);
  const IndexedImage img = read_indexed_png(dir.file("text.png"));
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 400);
  ASSERT_EQ(img.palette.size(), 16u);
  EXPECT_EQ(img.palette[14], (std::array<std::uint8_t, 3>{255, 255, 85}));
  EXPECT_EQ(img.palette[1], (std::array<std::uint8_t, 3>{0, 0, 170}));
  EXPECT_EQ(img.at(0, 0), 1) << "the cell's edge is background";
  EXPECT_EQ(img.at(3, 8), 14) << "the character's block";
  EXPECT_EQ(img.at(11, 8), 4) << "a blank shows its background only";
  EXPECT_EQ(img.at(16, 8), 0) << "an untouched cell is black";
  EXPECT_EQ(img.at(632, 384), 12);
  EXPECT_EQ(img.at(639, 399), 12);
}

TEST(Headless, AGraphicsScreenSnappedAsTxtFailsTheScript) {
  const TempDir dir;
  EXPECT_EXIT(
      {
        use_headless("idle 1\n\nsnap " + dir.file("screen.txt") + "\nidle 1\n");
        kit::set_mode(19);
        int x = 0;
        int y = 0;
        int b = 0;
        for (;;) mouse_read(x, y, b);
      },
      ::testing::ExitedWithCode(2),
      "script line 3: cannot write '.*screen.txt': a graphics screen is written as a .png");
}

TEST(Headless, ConsoleScrollsAtTheBottomRow) {
  use_headless("idle 1\n");
  for (int i = 0; i < 26; ++i) console_printf("line %d\n", i);
  EXPECT_EQ(screen().text[0][5], (TextCell{'2', 0x07}));
  EXPECT_EQ(screen().cursor_row, 24);
}

}  // namespace
}  // namespace platform
