/*
 * Raw terminal bytes go into the decoder and the key and mouse events that come out are compared
 * with tables. The decoder keeps state between bytes, and time is passed in by the caller, so the
 * tests choose the clock themselves and never sleep. Most cases go through decode, which feeds a
 * whole string and then runs out the Esc timeout; two tests drive the decoder by hand to check the
 * timing itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/terminal_decoder.h"

namespace platform {
namespace {

using Kind = TerminalEvent::Kind;

// Keys as the program would read them: a character, or 0 followed by the scan code.
std::vector<int> keys_of(const std::vector<TerminalEvent>& events) {
  // Mouse events add nothing here, so a case with only keys is compared as a plain list of
  // numbers.
  std::vector<int> keys;
  for (const TerminalEvent& e : events) {
    if (e.kind == Kind::KEY_CHAR) keys.push_back(e.code);
    if (e.kind == Kind::KEY_EXTENDED) {
      keys.push_back(0);
      keys.push_back(e.code);
    }
  }
  return keys;
}

// Feeds the bytes all at time 0 and then lets the Esc timeout pass.
std::vector<TerminalEvent> decode(const std::string& bytes) {
  TerminalDecoder d;
  std::vector<TerminalEvent> out;
  // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn
  // negative where char is signed.
  for (unsigned char c : bytes) d.feed(c, 0, out);
  // Without this step a lone Esc at the end would stay held and be missing from the result.
  d.expire(TerminalDecoder::ESC_TIMEOUT_MS, out);
  return out;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(TerminalDecoder, KeySequences) {
  // Some strings are split because a hex escape takes in every hex digit after it: "\x1bf" would
  // be one oversized escape, not Esc and f. The swallowed cases end in an ordinary letter, which
  // must come through to show that the decoder stopped discarding at the right byte. In the
  // overlong case a hundred digits and the ~ vanish and only e is left.
  const KeyCase cases[] = {
      {"plain characters", "aZ5 ", {'a', 'Z', '5', ' '}},
      {"Enter as CR", "\r", {13}},
      {"Enter as LF", "\n", {13}},
      {"Backspace as DEL", "\x7f", {8}},
      {"Backspace as BS", "\b", {8}},
      {"Tab", "\t", {9}},
      {"Ctrl+C byte", "\x03", {3}},
      {"lone Esc", "\x1b", {27}},
      {"Esc Esc", "\x1b\x1b", {27, 27}},
      {"Up", "\x1b[A", {0, SCAN_UP}},
      {"Down", "\x1b[B", {0, SCAN_DOWN}},
      {"Right", "\x1b[C", {0, SCAN_RIGHT}},
      {"Left", "\x1b[D", {0, SCAN_LEFT}},
      {"Up, application mode", "\x1bOA", {0, SCAN_UP}},
      {"Ctrl+Up gives Up", "\x1b[1;5A", {0, SCAN_UP}},
      {"Home CSI H", "\x1b[H", {0, SCAN_HOME}},
      {"End CSI F", "\x1b[F", {0, SCAN_END}},
      {"Home SS3", "\x1bOH", {0, SCAN_HOME}},
      {"Home CSI 1~", "\x1b[1~", {0, SCAN_HOME}},
      {"Ins", "\x1b[2~", {0, SCAN_INS}},
      {"Del", "\x1b[3~", {0, SCAN_DEL}},
      {"End CSI 4~", "\x1b[4~", {0, SCAN_END}},
      {"PgUp", "\x1b[5~", {0, SCAN_PGUP}},
      {"PgDn", "\x1b[6~", {0, SCAN_PGDN}},
      {"Shift+Del keeps Del", "\x1b[3;2~", {0, SCAN_DEL}},
      {"F1 SS3", "\x1bOP", {0, 0x3B}},
      {"F4 SS3", "\x1bOS", {0, 0x3E}},
      {"F1 with modifier", "\x1b[1;2P", {0, 0x3B}},
      {"F5", "\x1b[15~", {0, 0x3F}},
      {"F6", "\x1b[17~", {0, 0x40}},
      {"F10", "\x1b[21~", {0, 0x44}},
      {"F1 Linux console", "\x1b[[A", {0, 0x3B}},
      {"Alt+F",
       "\x1b"
       "f",
       {0, 0x21}},
      {"Alt+Shift+F",
       "\x1b"
       "F",
       {0, 0x21}},
      {"Alt+Q", "\x1bq", {0, 0x10}},
      {"Esc then digit",
       "\x1b"
       "5",
       {27, '5'}},
      {"keypad Enter SS3", "\x1bOM", {13}},
      {"unknown CSI swallowed",
       "\x1b[99z"
       "a",
       {'a'}},
      {"F12 swallowed",
       "\x1b[24~"
       "b",
       {'b'}},
      {"focus report swallowed",
       "\x1b[I"
       "\x1b[O"
       "c",
       {'c'}},
      {"private CSI swallowed",
       "\x1b[?1;2c"
       "d",
       {'d'}},
      {"overlong CSI swallowed", "\x1b[" + std::string(100, '1') + "~e", {'e'}},
      {"UTF-8 in CP437", "\xc3\xa9", {0x82}},
      {"UTF-8 without CP437",
       "\xe2\x82\xac"
       "x",
       {'x'}},
      {"keys back to back", "\x1b[Aq\x1b[B\r", {0, SCAN_UP, 'q', 0, SCAN_DOWN, 13}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(keys_of(decode(c.bytes)), c.keys) << c.name;
  }
}

TEST(TerminalDecoder, LoneEscWaitsForTheTimeout) {
  TerminalDecoder d;
  std::vector<TerminalEvent> out;
  // With nothing held there is no deadline, which is reported as -1.
  EXPECT_EQ(d.wait_ms(0), -1);
  d.feed(0x1b, 1000, out);
  d.expire(1000 + TerminalDecoder::ESC_TIMEOUT_MS - 1, out);
  EXPECT_TRUE(out.empty()) << "Esc is held while a sequence may follow";
  // Esc came at 1000, so at 1010 ten milliseconds of the timeout have been used.
  EXPECT_EQ(d.wait_ms(1010), TerminalDecoder::ESC_TIMEOUT_MS - 10);
  // The timeout counts as passed at exactly ESC_TIMEOUT_MS, not one millisecond later; the check
  // above stopped one short of it.
  d.expire(1000 + TerminalDecoder::ESC_TIMEOUT_MS, out);
  EXPECT_EQ(keys_of(out), std::vector<int>{27});
  EXPECT_EQ(d.wait_ms(2000), -1);
}

// The Esc is still held at 10, and the [ at 12 turns it into a sequence. From then on the timeout
// no longer applies, so the A that comes much later still completes Up.
TEST(TerminalDecoder, SequenceSplitAcrossReadsInsideTheTimeout) {
  TerminalDecoder d;
  std::vector<TerminalEvent> out;
  d.feed(0x1b, 0, out);
  d.expire(10, out);
  d.feed('[', 12, out);
  d.expire(100, out);  // a CSI in progress is not an Esc
  d.feed('A', 120, out);
  EXPECT_EQ(keys_of(out), (std::vector<int>{0, SCAN_UP}));
}

struct MouseCase {
  const char* name;
  std::string bytes;
  std::vector<TerminalEvent> events;
};

bool same(const std::vector<TerminalEvent>& a, const std::vector<TerminalEvent>& b) {
  // Comparing the sizes first keeps the index below valid for both lists.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].code != b[i].code || a[i].col != b[i].col ||
        a[i].row != b[i].row) {
      return false;
    }
  }
  return true;
}

TEST(TerminalDecoder, MouseReports) {
  // Reports count columns and rows from 1 and events from 0, so 10;5 becomes column 9, row 4.
  const TerminalEvent move_9_4{Kind::MOUSE_MOVE, 0, 9, 4};
  // A press or release carries no position of its own; the move before it does. In SGR reports a
  // final M is a press and m a release, while 16 added to the button means Ctrl, 32 motion and 64
  // the wheel. The legacy form adds 32 to each value and sends 3 for a release without saying
  // which button, hence MOUSE_RELEASE_ALL. One byte there reaches only column 255 - 32 = 223, a
  // limit SGR does not have.
  const MouseCase cases[] = {
      {"SGR left press", "\x1b[<0;10;5M", {move_9_4, {Kind::MOUSE_PRESS, LEFT_BUTTON, 0, 0}}},
      {"SGR left release", "\x1b[<0;10;5m", {move_9_4, {Kind::MOUSE_RELEASE, LEFT_BUTTON, 0, 0}}},
      {"SGR right press", "\x1b[<2;10;5M", {move_9_4, {Kind::MOUSE_PRESS, RIGHT_BUTTON, 0, 0}}},
      {"SGR middle press", "\x1b[<1;10;5M", {move_9_4, {Kind::MOUSE_PRESS, MIDDLE_BUTTON, 0, 0}}},
      {"SGR motion, no button", "\x1b[<35;80;25M", {{Kind::MOUSE_MOVE, 0, 79, 24}}},
      {"SGR drag with left", "\x1b[<32;10;5M", {move_9_4}},
      {"SGR ctrl+press keeps the button",
       "\x1b[<16;10;5M",
       {move_9_4, {Kind::MOUSE_PRESS, LEFT_BUTTON, 0, 0}}},
      {"SGR wheel ignored", "\x1b[<64;10;5M", {}},
      {"SGR beyond column 223", "\x1b[<35;300;5M", {{Kind::MOUSE_MOVE, 0, 299, 4}}},
      {"legacy press",
       std::string("\x1b[M") + char(32 + 0) + char(32 + 10) + char(32 + 5),
       {move_9_4, {Kind::MOUSE_PRESS, LEFT_BUTTON, 0, 0}}},
      {"legacy release",
       std::string("\x1b[M") + char(32 + 3) + char(32 + 10) + char(32 + 5),
       {move_9_4, {Kind::MOUSE_RELEASE_ALL, 0, 0, 0}}},
      {"legacy motion",
       std::string("\x1b[M") + char(32 + 35) + char(32 + 1) + char(32 + 1),
       {{Kind::MOUSE_MOVE, 0, 0, 0}}},
  };
  for (const MouseCase& c : cases) {
    EXPECT_TRUE(same(decode(c.bytes), c.events)) << c.name;
  }
}

TEST(TerminalDecoder, MouseReportBetweenKeys) {
  auto out = decode("a\x1b[<0;2;3Mb");
  // One key, a move, a press and another key: the click gives two events.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].code, 'a');
  EXPECT_EQ(out[1].kind, Kind::MOUSE_MOVE);
  EXPECT_EQ(out[1].col, 1);
  EXPECT_EQ(out[1].row, 2);
  EXPECT_EQ(out[2].kind, Kind::MOUSE_PRESS);
  EXPECT_EQ(out[3].code, 'b');
}

}  // namespace
}  // namespace platform
