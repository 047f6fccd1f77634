/*
 * The exact bytes sent to the terminal are checked, from the colour codes to the cursor moves. The
 * drawing tests keep two grids: cells is what should be seen and shown is what the terminal
 * already has. Rendering writes only the differences and brings shown up to date, so a second call
 * with the same grids tells whether the first recorded its work. The last two tests cover the text
 * helpers, UTF-8 encoding and the escaping of unprintable names.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_render.h"
#include "host/text_encoding.h"

namespace platform {
namespace {

TEST(TerminalRender, CgaAttributesInAnsiColourOrder) {
  // The low four bits are the text colour and the high four the background. CGA has blue in bit 0
  // and red in bit 2, ANSI the other way round, so 1 and 4 trade places, as do 3 and 6. Colours
  // from 8 up use the bright codes: background 12 in 0xC0 becomes 101.
  struct Case {
    unsigned char attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\033[0;37;40m"},   // light grey on black
      {0x4F, "\033[0;97;41m"},   // bright white on red (CGA 4 is ANSI 1)
      {0x71, "\033[0;34;47m"},   // blue (CGA 1 is ANSI 4) on light grey
      {0x1F, "\033[0;97;44m"},   // bright white on blue
      {0x03, "\033[0;36;40m"},   // cyan (CGA 3 is ANSI 6)
      {0x06, "\033[0;33;40m"},   // brown (CGA 6 is ANSI 3)
      {0x0E, "\033[0;93;40m"},   // yellow
      {0x08, "\033[0;90;40m"},   // dark grey
      {0xC0, "\033[0;30;101m"},  // black on light red
  };
  for (const Case& c : cases) EXPECT_EQ(attribute_sgr(c.attr), c.sgr) << int(c.attr);
}

TEST(TerminalRender, NothingChangedWritesNothing) {
  TextGrid shown{}, cells{};
  EXPECT_EQ(render_text_changes(shown, cells, 80, 25), "");
}

TEST(TerminalRender, ChangedRunsAtAbsolutePositionsInsideSaveAndRestore) {
  TextGrid shown{}, cells{};
  // Grids are indexed row first from 0, the terminal from 1, so [0][40] is written at 1;41. The
  // next cell has the same attribute and needs neither a move nor a colour.
  cells[0][40] = {0xC9, 0x71};
  cells[0][41] = {0xCD, 0x71};
  cells[2][5] = {'A', 0x4F};
  std::string out = render_text_changes(shown, cells, 80, 25);
  EXPECT_EQ(out,
            "\0337"
            "\033[1;41H\033[0;34;47m\u2554\u2550"
            "\033[3;6H\033[0;97;41mA"
            "\033[0m\0338");
  EXPECT_EQ(shown[0][40], cells[0][40]);
  EXPECT_EQ(render_text_changes(shown, cells, 80, 25), "") << "shown is up to date";
}

TEST(TerminalRender, CellsOutsideTheTerminalAreLeftForLater) {
  TextGrid shown{}, cells{};
  // This cell must not be marked as shown while it lies outside 40 by 10, or the second call would
  // have nothing to draw.
  cells[24][79] = {'Z', 0x07};
  cells[0][0] = {'a', 0x07};
  EXPECT_EQ(render_text_changes(shown, cells, 40, 10), "\0337\033[1;1H\033[0;37;40ma\033[0m\0338");
  EXPECT_EQ(render_text_changes(shown, cells, 80, 25), "\0337\033[25;80H\033[0;37;40mZ\033[0m\0338")
      << "drawn once the terminal is large enough";
}

TEST(TerminalRender, FrameCharactersAsBoxDrawing) {
  TextGrid shown{}, cells{};
  const unsigned char frame[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
  for (int i = 0; i < 6; ++i) cells[0][i] = {frame[i], 0x07};
  std::string out = render_text_changes(shown, cells, 80, 25);
  EXPECT_NE(out.find("\u2554\u2550\u2557\u2551\u255a\u255d"), std::string::npos) << out;
}

TEST(TerminalRender, Utf8Encoding) {
  std::string s;
  // One character for each UTF-8 length, from one byte to four.
  for (char32_t c : {U'A', U'\u00e9', U'\u2550', U'\U0001F600'}) host::append_utf8(s, c);
  EXPECT_EQ(s, "A\xc3\xa9\xe2\x95\x90\xf0\x9f\x98\x80");
}

TEST(TerminalSafe, ControlCharactersAndBrokenUtf8AreEscaped) {
  // Valid UTF-8 passes unchanged, while in a broken sequence each byte is escaped separately. The
  // string with a zero byte is given its length, 7, because it would otherwise end at that byte.
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"SITE", "SITE"},
      {"C:\\MAPS\\a b~", "C:\\MAPS\\a b~"},
      {"a\x1b[31mred\x1b[0m", "a\\x1b[31mred\\x1b[0m"},
      {"t\x1b]0;title\x07", "t\\x1b]0;title\\x07"},
      {std::string("\n\r\b\t\x7f\0z", 7), "\\x0a\\x0d\\x08\\x09\\x7f\\x00z"},
      {"caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x97\xba", "caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x97\xba"},
      {"\xc2\x9b[2J", "\\xc2\\x9b[2J"},     // C1 CSI as UTF-8
      {"\x9b[2J", "\\x9b[2J"},              // C1 CSI as a raw byte
      {"\xc3", "\\xc3"},                    // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(host::terminal_safe(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace platform
