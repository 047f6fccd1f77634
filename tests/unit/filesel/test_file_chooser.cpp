// The file chooser, run on the headless machine in temporary folders: the list box's
// cells, the keys and the mouse, scrolling, the 200-file limit, the paths it returns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "filesel/file_chooser.h"
#include "graphics/pointer.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/screen_state.h"
#include "host/text_encoding.h"
#include "tests/support/file_times.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// 32 characters long: the box test expects it in columns 40 to 71 and blanks in the other 8.
constexpr const char* FOOTER = " 'Esc'=Quit  'Enter'=Choose file";
// The row of the top frame. The title is on row 0 above it and the list starts on row 2.
constexpr int BOX_TOP = 1;
// The chooser's own start-up polls: script lines before this would be read by them.
// A snapshot line is taken at the step after the line before it, so each wait ends
// with a one-step idle that places a following snapshot after the whole wait.
constexpr const char* SETTLE = "idle 10\nidle 1\n";
constexpr const char* PAUSE = "idle 100\nidle 1\n";  // queued keys take 4 steps each

using Cells = std::array<std::array<platform::TextCell, platform::TEXT_COLS>, platform::TEXT_ROWS>;

// A text snapshot file back as cells (code page 437 and attributes).
Cells read_text_snapshot(const std::string& path) {
  std::map<char32_t, std::uint8_t> cp437;
  // Runs through 0x20 to 0xFF and then, by the mask, 0x00 to 0x1F. emplace() keeps the first
  // entry, so where two codes share a character the one from the upper range wins.
  for (int c = 0x20; c < 0x120; ++c) {
    const auto b = static_cast<unsigned char>(c & 0xFF);
    cp437.emplace(host::cp437_to_unicode(b), b);
  }
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Cells start at zero, and a text line shorter than the screen leaves the rest of its row so.
  Cells cells{};
  // The file holds one UTF-8 line for each screen row, followed by one line of attributes for each
  // row.
  for (int y = 0; y < platform::TEXT_ROWS; ++y) {
    std::getline(in, line);
    std::size_t i = 0;
    for (int x = 0; x < platform::TEXT_COLS && i < line.size(); ++x) {
      const auto lead = static_cast<unsigned char>(line[i]);
      // The lead byte tells how many bytes follow, and the mask keeps its data bits. The corner
      // 0xC9 is stored as E2 95 94: two more bytes, 0xE2 & 0x0F = 2, then 0x95, then 0x2554.
      const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
      char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (line[i + k] & 0x3F);
      i += 1 + extra;
      // at() throws for a character outside the code page, so a bad snapshot fails the test and is
      // not read as something else.
      cells[y][x].ch = cp437.at(cp);
    }
  }
  for (int y = 0; y < platform::TEXT_ROWS; ++y) {
    // Two hex digits for each cell, so column x starts at 2 * x.
    std::getline(in, line);
    for (int x = 0; x < platform::TEXT_COLS; ++x)
      cells[y][x].attr = static_cast<std::uint8_t>(std::stoi(line.substr(2 * x, 2), nullptr, 16));
  }
  return cells;
}

// Both columns are included. The result holds raw code page 437 bytes, which is why the tests
// write frame characters as "\xC9" and the like.
std::string chars(const Cells& cells, int row, int left, int right) {
  std::string s;
  for (int x = left; x <= right; ++x) s += static_cast<char>(cells[row][x].ch);
  return s;
}

// True when every cell of columns left..right of the row has the attribute.
bool all_attr(const Cells& cells, int row, int left, int right, std::uint8_t attr) {
  for (int x = left; x <= right; ++x)
    if (cells[row][x].attr != attr) return false;
  return true;
}

// Returns a copy, so it keeps the state of this moment.
Cells current_screen() {
  return platform::screen().text;
}

// Zero times gives an empty string, which the pattern cases use to press no key.
std::string repeat(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

// Three digits with leading zeros make the order by name the same as the order by number, so line
// i of the list is file i.
std::string numbered(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%03d.ATR", i);
  return name;
}

class FileChooser : public ::testing::Test {
 protected:
  // These are globals that outlive a test. The remembered pattern and choice would otherwise
  // decide which line the next test opens on.
  void SetUp() override {
    last_pattern.clear();
    last_choice = 0;
    has_mouse = 4;
    pointer_scale = 4;
  }
  void TearDown() override { has_mouse = 0; }

  // Makes F000.ATR up to the file numbered count - 1, in the folder that is also the working
  // directory.
  void make_files(int count) const {
    for (int i = 0; i < count; ++i) dir.write(numbered(i), "");
  }
  std::string snap(const std::string& name) const { return "snap " + dir.file(name) + "\n"; }

  // Runs the chooser on a fresh machine driven by the script; last_pattern and
  // last_choice carry over from the call before, as they do in a run. The trailing
  // idle keeps the script from ending while the chooser still works through it.
  int run(const std::string& pattern, const std::string& script) {
    platform::use_headless(script + "idle 5000\n");
    return choose_file(pattern, result);
  }

  // cwd is built from dir.path(), so dir has to be declared first. Members are destroyed in
  // reverse, so cwd goes while dir still exists.
  TempDir dir;
  ScopedCwd cwd{dir.path()};
  // A text the chooser does not return, so a test can tell an emptied result from one left alone.
  std::string result = "not touched";
};

}  // namespace

TEST(DisplayLine, Layout) {
  // Packs a date in the DOS way: years since 1980 from bit 9, the month from bit 5, then the day.
  // 7 March 1994 is 14 * 512 + 3 * 32 + 7 = 7271.
  auto date = [](int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  };
  // Hours start at bit 11 and minutes at bit 5; the bits for seconds stay zero. 9:05 is 9 * 2048 +
  // 5 * 32 = 18592.
  auto time = [](int hour, int minute) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5));
  };
  struct Case {
    FileEntry entry;
    std::string line;
  };
  // The usual line has 37 characters. The year is printed as years since 1900, so 2000 shows as
  // 100 and adds one; a ten-digit size adds another, which makes the MAX line exactly 39. The name
  // is split at its first dot: "a.b.atr" gives "a" and "b.atr".
  const Case cases[] = {
      {{"SURVEY.ATR", 12345, date(1994, 3, 7), time(9, 5)},
       "SURVEY   ATR    12345  3/07/94 0905  "},
      {{"A.B", 0, date(1980, 12, 31), time(23, 59)}, "A        B          0 12/31/80 2359  "},
      {{"README", 7, date(1999, 10, 1), time(0, 0)}, "README              7 10/01/99 0000  "},
      {{"Y2K.ATR", 1, date(2000, 1, 5), time(13, 7)}, "Y2K      ATR        1  1/05/100 1307  "},
      {{"MAX.ATR", 2147483647, date(2024, 6, 30), time(12, 0)},
       "MAX      ATR2147483647  6/30/124 1200  "},
      {{"a.b.atr", 5, date(1990, 2, 3), time(4, 5)}, "a        b.atr        5  2/03/90 0405  "},
      {{"dot.", 5, date(1990, 2, 3), time(4, 5)}, "dot                 5  2/03/90 0405  "},
      // Long names run on and the line is cut at its 39 characters.
      {{"survey_north_2023.atr", 1234, date(2023, 5, 6), time(7, 8)},
       "survey_north_2023 atr     1234  5/06/12"},
      {{std::string(300, 'n') + ".atr", 1, date(2023, 5, 6), time(7, 8)}, std::string(39, 'n')},
  };
  for (const Case& c : cases) {
    const std::string line = format_display_line(c.entry);
    EXPECT_EQ(line, c.line) << c.entry.name;
    EXPECT_LE(line.size(), 39u);
  }
}

TEST_F(FileChooser, ListsSortedByBytesAndChoosesWithDownAndEnter) {
  for (const char* name : {"B.ATR", "A1.ATR", "c.atr", "A.ATR", "B.HDR"}) {
    dir.write(name, "xy");
    // A fixed time makes the date columns predictable.
    set_mtime(dir.path() / name, local_time(1994, 3, 7, 9, 5));
  }
  const std::string script =
      std::string(SETTLE) + "key Down\nkey Down\n" + PAUSE + snap("s.txt") + "key Enter\n";
  EXPECT_EQ(run("*.atr", script), 2);
  EXPECT_EQ(result, "B.ATR");
  EXPECT_EQ(last_choice, 2);
  EXPECT_EQ(last_pattern, "*.atr");

  const Cells s = read_text_snapshot(dir.file("s.txt"));
  // Title: a space and the pattern on red, the rest of row 0 grey.
  EXPECT_EQ(chars(s, 0, 40, 46), " *.atr ");
  // The red part is one space and the five characters of the pattern, columns 40 to 45.
  EXPECT_TRUE(all_attr(s, 0, 40, 45, 0x4F));
  EXPECT_TRUE(all_attr(s, 0, 46, 79, 0x70));
  // Four lines in name order, A.ATR before A1.ATR, lower case after upper case.
  const char* names[] = {"A        ATR", "A1       ATR", "B        ATR", "c        atr"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(chars(s, 2 + k, 41, 52), names[k]);
    EXPECT_EQ(chars(s, 2 + k, 53, 78), "        2  3/07/94 0905   ");
    const std::uint8_t attr = k == 2 ? 0x1F : 0x70;
    EXPECT_TRUE(all_attr(s, 2 + k, 41, 77, attr)) << "line " << k;
    EXPECT_EQ(s[2 + k][78].attr, 0x70);
  }
  // After the choice the box, the title and the footer are blank in 03h.
  const Cells after = current_screen();
  // Four files put the bottom frame on row 6 and the footer on row 8, so rows 0 to 8 are cleared
  // and row 9 was not touched.
  for (int y = 0; y <= 8; ++y) {
    EXPECT_EQ(chars(after, y, 40, 79), std::string(40, ' '));
    EXPECT_TRUE(all_attr(after, y, 40, 79, 0x03)) << "row " << y;
  }
  EXPECT_TRUE(all_attr(after, 9, 40, 79, 0x07));
  EXPECT_EQ(pointer_scale, 4);
}

TEST_F(FileChooser, ChoosesWithTheMouse) {
  for (const char* name : {"ONE.ATR", "TWO.ATR", "THREE.ATR"}) dir.write(name, "");
  // Rows 2, 3, 4 hold ONE, THREE, TWO; the pointer cannot reach the frame columns.
  const std::string script = std::string(SETTLE) + "move 10 4\nclick left\n";
  EXPECT_EQ(run("*.ATR", script), 2);
  EXPECT_EQ(result, "TWO.ATR");
  // The script asked for column 10. The pointer is held at 41, the first column inside the frame,
  // and keeps its row.
  EXPECT_EQ(platform::pointer_state().x, 41);
  EXPECT_EQ(platform::pointer_state().y, 4);
}

TEST_F(FileChooser, EscAndTheRightButtonChooseNothing) {
  for (const char* name : {"ONE.ATR", "TWO.ATR"}) dir.write(name, "");
  for (const char* quit : {"key Esc\n", "click right\n"}) {
    // Set to values other than the defaults, so the checks below show that quitting resets the
    // choice and empties the result.
    last_choice = 1;
    last_pattern = "*.atr";
    result = "not touched";
    EXPECT_EQ(run("*.atr", std::string(SETTLE) + "key Down\n" + quit), -1) << quit;
    EXPECT_EQ(result, "");
    EXPECT_EQ(last_choice, 0);
    EXPECT_TRUE(all_attr(current_screen(), 0, 40, 79, 0x03));
  }
}

// With nothing remembered, the highlight starts on the first line.
TEST_F(FileChooser, EnterAtOnceChoosesTheHighlightedFile) {
  make_files(3);
  EXPECT_EQ(run("*.atr", std::string(SETTLE) + "key Enter\n"), 0);
  EXPECT_EQ(result, "F000.ATR");
}

TEST_F(FileChooser, AnEmptyFolderShowsNothing) {
  for (int y = 0; y < platform::TEXT_ROWS; ++y) platform::screen().text[y].fill({'#', 0x21});
  platform::use_headless("");
  // Filled again after use_headless(), so the chooser starts from this pattern whatever that call
  // did to the screen. run() cannot be used here, as it would call use_headless() after the fill.
  for (int y = 0; y < platform::TEXT_ROWS; ++y) platform::screen().text[y].fill({'#', 0x21});
  // A remembered choice must go back to 0 even though no list was shown.
  last_choice = 3;
  EXPECT_EQ(choose_file("*.atr", result), -1);
  EXPECT_EQ(result, "");
  EXPECT_EQ(last_choice, 0);
  for (int y = 0; y < platform::TEXT_ROWS; ++y)
    EXPECT_TRUE(all_attr(current_screen(), y, 0, 79, 0x21));
}

// Exactly 200 listed files already bring the warning; the test with 199 shows the longest list
// that opens.
TEST_F(FileChooser, TwoHundredFilesWarnAndChooseNothing) {
  make_files(200);
  dir.write("HUGE.ATR", "");
  fs::resize_file(dir.path() / "HUGE.ATR", std::uintmax_t{1} << 32);  // passed over
  testing::internal::CaptureStdout();
  // No settling lines come first: the key is there for the wait after the warning, not for the
  // list.
  EXPECT_EQ(run("*.atr", "key x\nidle 5\n"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nWarning -- There are more than 200 files\n\nHIT ANY KEY TO CONTINUE.\n");
  EXPECT_EQ(result, "");
  EXPECT_FALSE(platform::key_waiting());  // the key was taken by the wait
  // The list was not shown: the right half holds no frame.
  EXPECT_NE(current_screen()[1][40].ch, 0xC9);
}

// Well past the limit the outcome is the same: one key is taken by the wait and nothing is chosen.
TEST_F(FileChooser, MoreThanTwoHundredFilesWarnToo) {
  make_files(230);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run("*.atr", "key Down\nidle 5\n"), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("more than 200 files"), std::string::npos);
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(FileChooser, OneHundredNinetyNineFilesAreAllListed) {
  make_files(199);
  dir.write("HUGE.ATR", "");
  // 2^31 bytes is one more than a signed 32-bit number can hold, so the file is passed over and
  // the count stays at 199.
  fs::resize_file(dir.path() / "HUGE.ATR", std::uintmax_t{1} << 31);
  testing::internal::CaptureStdout();
  // 198 presses reach the last line. The other 12 leave the highlight there and do not wrap to the
  // top.
  EXPECT_EQ(run("*.atr", std::string(SETTLE) + repeat("key Down\n", 210) + "key Enter\n"), 198);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, "F198.ATR");
  for (int i = 0; i < 199; ++i) EXPECT_EQ(display_lines[i].substr(0, 4), numbered(i).substr(0, 4));
}

// The list has at most 19 rows. The counts test both sides of that limit: 18 and 19 files fit, 25
// have to scroll.
TEST_F(FileChooser, TheBoxShrinksToShortListsAndScrollsLongOnes) {
  int made = 0;
  for (int n : {1, 2, 18, 19, 25}) {
    for (; made < n; ++made) dir.write(numbered(made), "");
    const std::string shot = "box" + std::to_string(n) + ".txt";
    EXPECT_EQ(run("*.atr", std::string(SETTLE) + snap(shot) + "key Esc\n"), -1);
    const Cells s = read_text_snapshot(dir.file(shot));
    const int rows = std::min(n, 19);
    // One file puts the bottom frame on row 3; 19 or more put it on row 21, with the footer on row
    // 23.
    const int bottom = BOX_TOP + rows + 1;
    SCOPED_TRACE("files " + std::to_string(n));
    EXPECT_EQ(chars(s, BOX_TOP, 40, 79), "\xC9" + std::string(38, '\xCD') + "\xBB");
    for (int y = BOX_TOP + 1; y < bottom; ++y) {
      EXPECT_EQ(s[y][40].ch, 0xBA);
      EXPECT_EQ(s[y][79].ch, 0xBA);
      EXPECT_EQ(s[y][40].attr, 0x71);
      EXPECT_EQ(s[y][79].attr, 0x71);
      const int line = y - BOX_TOP - 1;
      // The text starts in column 41, so its last character is at 40 plus its length.
      const int end = 40 + static_cast<int>(display_lines[line].size());
      EXPECT_EQ(chars(s, y, 41, end), display_lines[line]);
      EXPECT_TRUE(all_attr(s, y, 41, end, line == 0 ? 0x1F : 0x70)) << "row " << y;
    }
    EXPECT_EQ(chars(s, bottom, 40, 79), "\xC8" + std::string(38, '\xCD') + "\xBC");
    EXPECT_TRUE(all_attr(s, BOX_TOP, 40, 79, 0x71));
    EXPECT_TRUE(all_attr(s, bottom, 40, 79, 0x71));
    EXPECT_EQ(chars(s, bottom + 1, 40, 79), std::string(40, ' '));
    EXPECT_TRUE(all_attr(s, bottom + 1, 40, 79, 0x70));
    EXPECT_EQ(chars(s, bottom + 2, 40, 79), FOOTER + std::string(40 - 32, ' '));
    EXPECT_TRUE(all_attr(s, bottom + 2, 40, 71, 0x47));
    EXPECT_TRUE(all_attr(s, bottom + 2, 72, 79, 0x70));
    if (bottom + 3 < platform::TEXT_ROWS) {
      EXPECT_TRUE(all_attr(s, bottom + 3, 40, 79, 0x07));
    }
    // The chooser draws in the right half only; the left 40 columns keep their attribute.
    for (int y = 0; y < platform::TEXT_ROWS; ++y) EXPECT_TRUE(all_attr(s, y, 0, 39, 0x07));
  }
}

TEST_F(FileChooser, HoldingDownOnTheLastRowScrollsOneLineAPress) {
  make_files(25);
  const std::string script = std::string(SETTLE) + repeat("key Down\n", 18) + PAUSE +
                             snap("at18.txt") + "key Down\n" + PAUSE + snap("at19.txt") +
                             repeat("key Down\n", 12) + PAUSE + snap("end.txt") + "key Enter\n";
  EXPECT_EQ(run("*.atr", script), 24);
  EXPECT_EQ(result, "F024.ATR");

  struct Shot {
    const char* file;
    int first;  // the line shown on the first list row
    int sel;
  };
  for (const Shot& shot :
       {Shot{"at18.txt", 0, 18}, Shot{"at19.txt", 1, 19}, Shot{"end.txt", 6, 24}}) {
    SCOPED_TRACE(shot.file);
    const Cells s = read_text_snapshot(dir.file(shot.file));
    for (int k = 0; k < 19; ++k) {
      // The name field is eight wide, so a four-character name is followed by four spaces.
      EXPECT_EQ(chars(s, 2 + k, 41, 48), numbered(shot.first + k).substr(0, 4) + "    ");
      EXPECT_TRUE(all_attr(s, 2 + k, 41, 76, shot.first + k == shot.sel ? 0x1F : 0x70)) << k;
    }
  }
}

TEST_F(FileChooser, PushingThePointerOntoTheFrameRowsScrolls) {
  make_files(25);
  const std::string script = std::string(SETTLE) + repeat("move 50 21\nidle 3\n", 4) + PAUSE +
                             snap("down.txt") + repeat("move 50 1\nidle 3\n", 2) + PAUSE +
                             snap("up.txt") + "key Enter\n";
  // Row 21 is the bottom frame: each push scrolls one line and puts the pointer back on
  // the last list row, so four pushes reach line 22; row 1, the top frame, scrolls back.
  EXPECT_EQ(run("*.atr", script), 2);
  EXPECT_EQ(result, "F002.ATR");
  EXPECT_EQ(platform::pointer_state().y, 2);
  const Cells down = read_text_snapshot(dir.file("down.txt"));
  EXPECT_EQ(chars(down, 2, 41, 44), "F004");
  EXPECT_EQ(chars(down, 20, 41, 44), "F022");
  EXPECT_TRUE(all_attr(down, 20, 41, 76, 0x1F));
  const Cells up = read_text_snapshot(dir.file("up.txt"));
  // Two scrolls back take the top line from 4 to 2, and the highlight has moved from the bottom
  // row to the top one.
  EXPECT_EQ(chars(up, 2, 41, 44), "F002");
  EXPECT_TRUE(all_attr(up, 2, 41, 76, 0x1F));
}

TEST_F(FileChooser, ASecondCallInOtherCaseReopensOnTheLastChoice) {
  make_files(25);
  EXPECT_EQ(run("*.atr", std::string(SETTLE) + repeat("key Down\n", 15) + "key Enter\n"), 15);
  // The pattern is compared without regard to case, so the remembered line is used, but the title
  // shows it as typed this time.
  EXPECT_EQ(run("*.ATR", std::string(SETTLE) + snap("again.txt") + "key Enter\n"), 15);
  EXPECT_EQ(result, "F015.ATR");
  // In the middle row of the box: lines 6..24, line 15 on row 11.
  const Cells s = read_text_snapshot(dir.file("again.txt"));
  EXPECT_EQ(chars(s, 2, 41, 44), "F006");
  EXPECT_EQ(chars(s, 11, 41, 44), "F015");
  EXPECT_TRUE(all_attr(s, 11, 41, 76, 0x1F));
  EXPECT_EQ(chars(s, 0, 40, 46), " *.ATR ");

  // Near the end of the list the box shows its last 19 lines.
  EXPECT_EQ(run("*.atr", std::string(SETTLE) + repeat("key Down\n", 9) + "key Enter\n"), 24);
  EXPECT_EQ(run("*.atr", std::string(SETTLE) + snap("last.txt") + "key Enter\n"), 24);
  const Cells last = read_text_snapshot(dir.file("last.txt"));
  EXPECT_EQ(chars(last, 2, 41, 44), "F006");
  EXPECT_TRUE(all_attr(last, 20, 41, 76, 0x1F));

  // Another pattern starts again at the first line.
  EXPECT_EQ(run("F0*.atr", std::string(SETTLE) + "key Enter\n"), 0);
  EXPECT_EQ(last_pattern, "F0*.atr");
}

TEST_F(FileChooser, ARememberedChoiceBeyondAShrunkenListOpensOnItsLastLine) {
  make_files(3);
  last_pattern = "*.atr";
  last_choice = 40;
  EXPECT_EQ(run("*.atr", std::string(SETTLE) + "key Enter\n"), 2);
  EXPECT_EQ(result, "F002.ATR");
}

TEST_F(FileChooser, PatternsWithDirectoriesDrivesAndNoExtension) {
  fs::create_directory(dir.path() / "MAPS");
  for (const char* name :
       {"MAPS/SITE.ATR", "MAPS/DATA", "MAPS/DATA.BIN", "MAPS/OTHER.ATR", "SITE.ATR", "TOP"})
    dir.write(name, "");
  struct Case {
    std::string pattern;
    int downs;
    std::string path;
  };
  const std::string absolute = (dir.path() / "MAPS").string() + "/";
  // The returned path keeps the folder part as the caller wrote it, so "maps/" stays in lower case
  // though the folder is MAPS. A drive with no folder is dropped: "C:*.ATR" gives "SITE.ATR". The
  // folder MAPS itself is not listed for the empty pattern.
  const Case cases[] = {
      {"C:\\MAPS\\*.ATR", 1, "C:\\MAPS\\SITE.ATR"},
      {"C:*.ATR", 0, "SITE.ATR"},
      {"maps/*.atr", 0, "maps/OTHER.ATR"},
      {"MAPS\\DATA", 0, "MAPS\\DATA"},  // searches MAPS\DATA.*: DATA, DATA.BIN
      {"MAPS\\DATA", 1, "MAPS\\DATA.BIN"},
      {"", 1, "TOP"},  // every file here: SITE.ATR, TOP
      {absolute + "S*.ATR", 0, absolute + "SITE.ATR"},
  };
  for (const Case& c : cases) {
    const std::string& expected = c.path;
    EXPECT_EQ(run(c.pattern, std::string(SETTLE) + repeat("key Down\n", c.downs) + "key Enter\n"),
              c.downs)
        << c.pattern;
    EXPECT_EQ(result, expected) << c.pattern;
  }
}

TEST_F(FileChooser, DatesAndHugeFilesInTheList) {
  dir.write("NEW.ATR", "abc");
  set_mtime(dir.path() / "NEW.ATR", local_time(2000, 1, 5, 13, 7));
  dir.write("BIG.ATR", "");
  fs::resize_file(dir.path() / "BIG.ATR", std::uintmax_t{1} << 31);
  dir.write("EDGE.ATR", "");
  // The largest size that is still listed, one byte below BIG.ATR, which is passed over. That
  // leaves two files, with EDGE.ATR before NEW.ATR.
  fs::resize_file(dir.path() / "EDGE.ATR", (std::uintmax_t{1} << 31) - 1);
  EXPECT_EQ(search_files("*.ATR"), 2);
  EXPECT_EQ(run("*.ATR", std::string(SETTLE) + "key Down\nkey Enter\n"), 1);
  EXPECT_EQ(result, "NEW.ATR");
  EXPECT_EQ(display_lines[1], "NEW      ATR        3  1/05/100 1307  ");
  // A ten-digit size is one wider than its column, so it follows the extension without a space.
  EXPECT_EQ(display_lines[0].substr(0, 22), "EDGE     ATR2147483647");
}

TEST_F(FileChooser, LongNamesStayWholeInThePathAndAreCutOnScreen) {
  const std::string name = std::string(120, 'x') + ".atr";
  dir.write(name, "");
  // 107 characters, all of which must come back in last_pattern although the title has room for
  // far fewer.
  const std::string pattern = "*" + std::string(100, '?') + "*.atr";  // longer than 98
  EXPECT_EQ(run(pattern, std::string(SETTLE) + snap("long.txt") + "key Enter\n"), 0);
  EXPECT_EQ(result, name);
  EXPECT_EQ(last_pattern, pattern);
  const Cells s = read_text_snapshot(dir.file("long.txt"));
  // The title shows a space and the first 38 characters of the pattern; the last column stays
  // blank.
  EXPECT_EQ(chars(s, 0, 40, 79), " *" + std::string(37, '?') + " ");
  // The display line has 39 characters but the box is 38 wide inside, so the last one must not
  // overwrite the right frame.
  EXPECT_EQ(chars(s, 2, 40, 79), "\xBA" + std::string(38, 'x') + "\xBA");
}
