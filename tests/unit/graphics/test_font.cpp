/*
 * Checks the glyph table and the text drawing that scales it down, using small pictures made of
 * '#' and '.' characters. Text is drawn on a blank headless screen, a rectangle is read back as
 * strings, and those strings are compared with known shapes or with each other. The table tests
 * look at the stored bit rows and at how glyphs look at divisor 2; the drawing tests cover
 * spacing, scaling, blank codes and clipping. The screen is restarted before each new picture so
 * that counts and areas hold no earlier text.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/support/headless_screen.h"

namespace {

void blank_640() {
  start_headless_screen(25, "");
}

// The w x h area at (x, y) as rows of '#' (any colour but 0) and '.'.
std::vector<std::string> area(int x, int y, int w, int h) {
  std::vector<std::string> rows;
  for (int r = y; r < y + h; ++r) {
    std::string row;
    // Colour is lost here, so a test that cares about it has to read the pixel itself. The area
    // must lie on the screen, as there is no clipping.
    for (int c = x; c < x + w; ++c) row += platform::screen().row(r)[c] != 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

int lit_count() {
  int n = 0;
  for (int y = 0; y < 480; ++y) {
    // The comparison adds 1 for a lit pixel and 0 otherwise.
    for (int x = 0; x < 640; ++x) n += platform::screen().row(y)[x] != 0;
  }
  return n;
}

// One glyph as divisor 2 shows it, 5 x 13.
std::vector<std::string> at_d2(unsigned char code) {
  // Starts a new screen for each glyph, so results can be compared without remains of the previous
  // one. Halving a glyph of 10 columns and 25 rows gives 5 by 13, as rows 0, 2 and so on up to 24
  // are kept.
  blank_640();
  const char text[2] = {static_cast<char>(code), 0};
  draw_text(7, 20, 20, text, 2, GlyphTable);
  return area(20, 20, 5, 13);
}

// Returns -1 for a glyph with no lit row, which the tests use to tell blank codes from drawn ones.
int lowest_row(const Glyph& g) {
  int low = -1;
  for (int j = 0; j < GLYPH_ROWS; ++j) {
    if (g[j] != 0) low = j;
  }
  return low;
}

// Follows from the bit rows in the next test: row 0 is 0x0030, whose two middle bits merge into
// one pixel, and row 10 is 0x03FF, which becomes the full bar in the sixth line. It has 22 lit
// pixels, the count used further down.
const std::vector<std::string> A_AT_D2 = {
    "..#..", ".#.#.", "#...#", "#...#", "#...#", "#####", "#...#",
    "#...#", "#...#", "#...#", ".....", ".....", ".....",
};

TEST(GlyphTable, CapitalAIsTheKnownShape) {
  const Glyph expected = {0x0030, 0x0078, 0x00CC, 0x0186, 0x0303, 0x0303, 0x0303, 0x0303, 0x0303,
                          0x03FF, 0x03FF, 0x0303, 0x0303, 0x0303, 0x0303, 0x0303, 0x0303, 0x0303,
                          0x0303, 0,      0,      0,      0,      0,      0};
  EXPECT_EQ(GlyphTable['A'], expected);
}

TEST(GlyphTable, ShapesOnlyForPrintableCodesWithinTheMetrics) {
  const std::string descenders = "gjpqy";
  const std::string comma_tails = ",;";
  for (int code = 0; code < 128; ++code) {
    const Glyph& g = GlyphTable[code];
    // Glyphs are 10 columns wide, so the upper six bits of each row must be clear.
    for (const std::uint16_t row : g) EXPECT_EQ(row & 0xFC00, 0) << code;
    // Codes 33 to 126 have a shape, apart from the underscore, which is blank like the space.
    const bool drawn = code > 32 && code < 127 && code != '_';
    EXPECT_EQ(lowest_row(g) >= 0, drawn) << code;
    if (!drawn) continue;
    const char c = static_cast<char>(code);
    // Three depths are allowed: row 24 for letters with a tail, row 20 for the comma and
    // semicolon, and at most row 18 for the rest.
    if (descenders.find(c) != std::string::npos) {
      EXPECT_EQ(lowest_row(g), 24) << c;
    } else if (comma_tails.find(c) != std::string::npos) {
      EXPECT_EQ(lowest_row(g), 20) << c;
    } else {
      EXPECT_LE(lowest_row(g), 18) << c;
    }
    if (std::isupper(code) || std::isdigit(code)) {
      EXPECT_NE(g[0], 0) << c << " starts on row 0";
      EXPECT_EQ(lowest_row(g), 18) << c << " stands on row 18";
    }
  }
}

TEST(GlyphTable, EveryPrintableGlyphIsDistinctAtDivisor2) {
  std::vector<std::vector<std::string>> shapes;
  std::string codes;
  for (int code = 33; code < 127; ++code) {
    if (code == '_') continue;
    shapes.push_back(at_d2(static_cast<unsigned char>(code)));
    codes += static_cast<char>(code);
  }
  // Starting j after i compares each pair once and no glyph with itself.
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    for (std::size_t j = i + 1; j < shapes.size(); ++j) {
      EXPECT_NE(shapes[i], shapes[j]) << codes[i] << " and " << codes[j];
    }
  }
}

TEST(GlyphTable, LookAlikesDifferInSeveralPixelsAtDivisor2) {
  const char* pairs[] = {"0O", "0D", "1l", "1I", "lI", "l|", "I|",
                         "5S", "8B", ".,", ":;", "2Z", "6G"};
  for (const char* pair : pairs) {
    const auto a = at_d2(static_cast<unsigned char>(pair[0]));
    const auto b = at_d2(static_cast<unsigned char>(pair[1]));
    int differ = 0;
    for (int r = 0; r < 13; ++r) {
      for (int c = 0; c < 5; ++c) differ += a[r][c] != b[r][c];
    }
    // Differing at all is not enough for these pairs; at least 3 of the 65 pixels must change.
    EXPECT_GE(differ, 3) << pair;
  }
}

TEST(DrawText, AAndBAtDivisor2TakeColumnsXToX4AndX7ToX11) {
  blank_640();
  draw_text(9, 100, 50, "AB", 2, GlyphTable);
  EXPECT_EQ(area(100, 50, 5, 13), A_AT_D2);
  // The area starts at x+5, so index 2 is column x+7, index 6 is x+11 and index 7 is x+12. Letters
  // therefore advance by 7 at this divisor.
  const auto gap_and_b = area(105, 50, 8, 13);
  bool b_left = false, b_right = false;
  for (const std::string& row : gap_and_b) {
    EXPECT_EQ(row.substr(0, 2), "..") << "columns x+5, x+6 stay clear";
    EXPECT_EQ(row[7], '.') << "nothing in column x+12";
    // Collected over all rows, because B need not touch both of its edge columns in each row.
    b_left |= row[2] == '#';
    b_right |= row[6] == '#';
  }
  EXPECT_TRUE(b_left && b_right) << "B reaches columns x+7 and x+11";
  EXPECT_EQ(platform::screen().row(50)[100 + 2], 9) << "pixels in the given colour";
  EXPECT_EQ(area(100, 63, 12, 1), std::vector<std::string>{"............"});
}

TEST(DrawText, Divisor4KeepsEveryFourthRowAndMergesFourColumns) {
  blank_640();
  // Rows 0, 4, 8, 12, 16, 20 and 24 are kept, so the bar of the A in rows 9 and 10 disappears.
  // Each letter is 3 pixels wide and the next one starts right after it, giving 2 + 4 * 4 = 18 lit
  // pixels.
  draw_text(5, 10, 10, "AA", 4, GlyphTable);
  const std::vector<std::string> expected = {".#..#.", "#.##.#", "#.##.#", "#.##.#",
                                             "#.##.#", "......", "......"};
  EXPECT_EQ(area(10, 10, 6, 7), expected);
  EXPECT_EQ(lit_count(), 18);
}

TEST(DrawText, BlankCodesAdvanceThePenWithoutDrawing) {
  // Code 200 turns negative where char is signed, yet it must still move the pen by 7 and draw
  // nothing.
  const std::string high = std::string("A") + static_cast<char>(200) + "A";  // no glyph
  for (const std::string& text : {std::string("A A"), std::string("A_A"), high}) {
    blank_640();
    draw_text(3, 0, 0, text.c_str(), 2, GlyphTable);
    EXPECT_EQ(area(0, 0, 5, 13), A_AT_D2) << text;
    EXPECT_EQ(area(7, 0, 7, 13), std::vector<std::string>(13, ".......")) << text;
    EXPECT_EQ(area(14, 0, 5, 13), A_AT_D2) << text;
    EXPECT_EQ(lit_count(), 2 * 22) << text;
  }
}

TEST(DrawText, EmptyTextAndDivisorZeroDrawNothing) {
  blank_640();
  draw_text(3, 10, 10, "", 2, GlyphTable);
  // A divisor of zero has to be caught before anything is divided by it.
  draw_text(3, 10, 10, "A", 0, GlyphTable);
  EXPECT_EQ(lit_count(), 0);
}

TEST(DrawText, TextRunningOffTheEdgesIsCutThere) {
  blank_640();
  draw_text(3, 30, 100, "AB8", 2, GlyphTable);
  const auto whole = area(30, 100, 21, 13);
  blank_640();
  draw_text(3, -9, 100, "AB8", 2, GlyphTable);  // A and part of B off the left edge
  const auto cut = area(0, 100, 12, 13);
  // With the pen at -9, screen column 0 shows the tenth column of the text, hence the cut at
  // offset 9.
  for (int r = 0; r < 13; ++r) EXPECT_EQ(cut[r], whole[r].substr(9)) << r;
  EXPECT_EQ(area(12, 100, 10, 13), std::vector<std::string>(13, ".........."));

  blank_640();
  draw_text(3, 630, 470, "AB", 2, GlyphTable);  // cut at the right and bottom edges
  EXPECT_EQ(area(630, 470, 5, 10), std::vector<std::string>(A_AT_D2.begin(), A_AT_D2.begin() + 10));
  // B starts at 637, so 3 of its columns fit before the right edge, and 10 rows fit between 470
  // and 479.
  EXPECT_EQ(area(637, 470, 3, 10), [&] {
    std::vector<std::string> rows;
    for (int r = 0; r < 10; ++r) rows.push_back(whole[r].substr(7, 3));
    return rows;
  }());
}

}  // namespace
