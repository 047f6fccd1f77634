// The text screen operations on the emulated 80x25 screen.
#include <gtest/gtest.h>

#include <string>

#include "filesel/text_screen.h"
#include "platform/screen_state.h"

namespace {

using platform::screen;

// The characters of columns left..right of one row.
std::string row_text(int row, int left = 0, int right = 79) {
  std::string s;
  for (int x = left; x <= right; ++x) s += static_cast<char>(screen().text[row][x].ch);
  return s;
}

std::string row_attrs(int row, int left, int right) {
  std::string s;
  for (int x = left; x <= right; ++x) s += static_cast<char>(screen().text[row][x].attr);
  return s;
}

class TextScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clear_text_screen();
    screen().text_dirty = false;
  }
  // Fills every cell with a letter of its row and a digit-like attribute of its column.
  static void fill_pattern() {
    for (int y = 0; y < platform::TEXT_ROWS; ++y)
      for (int x = 0; x < platform::TEXT_COLS; ++x)
        screen().text[y][x] = {static_cast<std::uint8_t>('A' + y), static_cast<std::uint8_t>(x)};
  }
};

}  // namespace

TEST_F(TextScreen, PutTextWritesCellsWithTheAttribute) {
  put_text(10, 3, 0, 0x4F, "hello");
  EXPECT_EQ(row_text(3, 9, 16), " hello  ");
  EXPECT_EQ(row_attrs(3, 10, 14), std::string(5, '\x4F'));
  EXPECT_EQ(screen().text[3][15].attr, 0x07);
  EXPECT_TRUE(screen().text_dirty);
}

TEST_F(TextScreen, PutTextTabsControlsAndWidth) {
  struct Case {
    const char* text;
    int width;
    const char* shown;  // columns 0..11 of the row afterwards
  };
  const Case cases[] = {
      {"a\tb", 0, "a     b     "},  // a tab is 5 spaces
      {"a\x01\x02"
       "b",
       0, "ab          "},              // control characters write nothing
      {"abcdefgh", 3, "abc         "},  // the width bounds the characters
      {"a\x01\x02"
       "bcd",
       4, "ab          "},           // a skipped character uses a unit
      {"a\tbc", 6, "a           "},  // a tab uses 5 units
      {"ab\tc", 4, "ab          "},  // a tab never writes past the width
      {"", 0, "            "},
  };
  for (const Case& c : cases) {
    platform::clear_text_screen();
    put_text(0, 5, c.width, 0x70, c.text);
    EXPECT_EQ(row_text(5, 0, 11), c.shown) << "text \"" << c.text << "\" width " << c.width;
  }
}

TEST_F(TextScreen, PutTextRunsOnIntoTheNextRowAndStopsAtTheScreenEnd) {
  put_text(77, 2, 0, 0x1F, "wrapped");
  EXPECT_EQ(row_text(2, 77, 79), "wra");
  EXPECT_EQ(row_text(3, 0, 4), "pped ");
  EXPECT_EQ(screen().text[3][0].attr, 0x1F);

  put_text(78, 24, 0, 0x1F, "end of screen");
  EXPECT_EQ(row_text(24, 78, 79), "en");
  EXPECT_EQ(row_text(0, 0, 3), "    ");  // nothing wraps round to the top
}

TEST_F(TextScreen, DoubleFrameHasCornersAndSides) {
  draw_double_frame(40, 45, 1, 4, 0x71);
  EXPECT_EQ(row_text(1, 40, 45), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(row_text(2, 40, 45), "\xBA    \xBA");
  EXPECT_EQ(row_text(3, 40, 45), "\xBA    \xBA");
  EXPECT_EQ(row_text(4, 40, 45), "\xC8\xCD\xCD\xCD\xCD\xBC");
  for (int y = 1; y <= 4; ++y) {
    EXPECT_EQ(screen().text[y][40].attr, 0x71);
    EXPECT_EQ(screen().text[y][45].attr, 0x71);
    EXPECT_EQ(screen().text[y][41].attr, (y == 1 || y == 4) ? 0x71 : 0x07);
  }
  EXPECT_EQ(screen().text[1][39].ch, ' ');
  EXPECT_EQ(screen().text[1][46].ch, ' ');
}

TEST_F(TextScreen, ClearBlanksOnlyTheWindow) {
  fill_pattern();
  clear_text_window(2, 4, 1, 2, 0x5A);
  EXPECT_EQ(row_text(0, 0, 5), "AAAAAA");
  EXPECT_EQ(row_text(1, 0, 5), "BB   B");
  EXPECT_EQ(row_text(2, 0, 5), "CC   C");
  EXPECT_EQ(row_text(3, 0, 5), "DDDDDD");
  EXPECT_EQ(row_attrs(1, 1, 5), "\x01\x5A\x5A\x5A\x05");
  EXPECT_TRUE(screen().text_dirty);
}

TEST_F(TextScreen, ClearIsClippedToTheScreen) {
  fill_pattern();
  clear_text_window(78, 90, 23, 30, 0x03);
  EXPECT_EQ(row_text(24, 76, 79), "YY  ");
  EXPECT_EQ(row_text(22, 76, 79), "WWWW");
}

TEST_F(TextScreen, ScrollMovesRowsAndBlanksTheFreedOnes) {
  struct Case {
    ScrollDirection direction;
    int lines;
    const char* column_after;  // column 3, rows 0..6
  };
  const Case cases[] = {
      {ScrollDirection::up, 1, "ACDEF G"},   {ScrollDirection::up, 2, "ADEF  G"},
      {ScrollDirection::down, 1, "A BCDEG"}, {ScrollDirection::down, 3, "A   BCG"},
      {ScrollDirection::up, 0, "A     G"},   {ScrollDirection::down, 9, "A     G"},
  };
  for (const Case& c : cases) {
    fill_pattern();
    scroll_text_window(c.direction, c.lines, 2, 5, 1, 5, 0x5A);
    std::string column;
    for (int y = 0; y <= 6; ++y) column += static_cast<char>(screen().text[y][3].ch);
    EXPECT_EQ(column, c.column_after) << "lines " << c.lines;
    // Columns outside the window never move, and freed cells take the attribute.
    for (int y = 1; y <= 5; ++y) {
      EXPECT_EQ(screen().text[y][1].ch, 'A' + y);
      EXPECT_EQ(screen().text[y][6].ch, 'A' + y);
      const auto& cell = screen().text[y][3];
      EXPECT_EQ(cell.attr, cell.ch == ' ' ? 0x5A : 3);
    }
  }
}
