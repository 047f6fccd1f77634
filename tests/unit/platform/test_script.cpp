/*
 * Short scripts are parsed and the resulting events, settings or error message compared with the
 * expected ones. One table covers lines that give a single event and another covers lines that
 * must be refused; between them a test checks the configuration lines. The parser returns
 * something that tests false on failure and puts the reason in the error string, so each result is
 * tested before it is read.
 */
#include <gtest/gtest.h>

#include "platform/script.h"

namespace platform {
namespace {

// The expected event for one line; numbers the event does not use are 0 and unused text is empty.
struct GoodLine {
  const char* text;
  ScriptEvent::Kind kind;
  int a, b;
  const char* str;
};

TEST(ScriptParser, EveryEventKind) {
  // Buttons are numbered left 0, right 1, middle 2, and a bare click means left. Keys without a
  // character are 0x100 plus the scan code, so Up is 0x100 + 0x48 = 0x148. A # starts a comment
  // after move, but belongs to the event in "key #" and in the text of type.
  const GoodLine cases[] = {
      {"move 12 34", ScriptEvent::MOVE, 12, 34, ""},
      {"press left", ScriptEvent::PRESS, 0, 0, ""},
      {"release right", ScriptEvent::RELEASE, 1, 0, ""},
      {"click middle", ScriptEvent::CLICK, 2, 0, ""},
      {"click", ScriptEvent::CLICK, 0, 0, ""},
      {"key Enter", ScriptEvent::KEY, 13, 0, ""},
      {"key Esc", ScriptEvent::KEY, 27, 0, ""},
      {"key Backspace", ScriptEvent::KEY, 8, 0, ""},
      {"key Tab", ScriptEvent::KEY, 9, 0, ""},
      {"key Up", ScriptEvent::KEY, 0x148, 0, ""},
      {"key PgDn", ScriptEvent::KEY, 0x151, 0, ""},
      {"key F1", ScriptEvent::KEY, 0x13B, 0, ""},
      {"key F10", ScriptEvent::KEY, 0x144, 0, ""},
      {"key Alt+F", ScriptEvent::KEY, 0x121, 0, ""},
      {"key Alt+Q", ScriptEvent::KEY, 0x110, 0, ""},
      {"key q", ScriptEvent::KEY, 'q', 0, ""},
      {"key #", ScriptEvent::KEY, '#', 0, ""},
      {"type 0.5 # x", ScriptEvent::TYPE, 0, 0, "0.5 # x"},
      {"idle 7", ScriptEvent::IDLE, 7, 0, ""},
      {"snap out.png", ScriptEvent::SNAP, 0, 0, "out.png"},
      {"status strip.txt", ScriptEvent::STATUS, 0, 0, "strip.txt"},
      {"wheel up", ScriptEvent::WHEEL, 1, 0, ""},
      {"wheel down", ScriptEvent::WHEEL, -1, 0, ""},
      {"  move 1 2   # trailing comment", ScriptEvent::MOVE, 1, 2, ""},
  };
  for (const GoodLine& c : cases) {
    std::string error;
    auto s = parse_script(c.text, error);
    ASSERT_TRUE(s) << c.text << ": " << error;
    // Stops here on a wrong count, since events[0] below needs an element.
    ASSERT_EQ(s->events.size(), 1u) << c.text;
    const ScriptEvent& e = s->events[0];
    EXPECT_EQ(e.kind, c.kind) << c.text;
    EXPECT_EQ(e.a, c.a) << c.text;
    EXPECT_EQ(e.b, c.b) << c.text;
    EXPECT_EQ(e.text, c.str) << c.text;
  }
}

TEST(ScriptParser, ConfigurationLinesComeFirst) {
  std::string error;
  auto s = parse_script("# setup\n\nmouse none\nadapter modes 25 19\nidle 1\n", error);
  ASSERT_TRUE(s) << error;
  EXPECT_TRUE(s->no_mouse);
  EXPECT_FALSE(s->no_adapter);
  ASSERT_TRUE(s->modes);
  // The modes keep the order of the line and are not sorted.
  EXPECT_EQ(*s->modes, (std::vector<int>{25, 19}));

  auto none = parse_script("adapter none\n", error);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->no_adapter);
}

TEST(ScriptParser, BadLinesNameTheirNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"idle 1\nmove 3\n", "script line 2: expected 'move X Y'"},
      {"jump 1\n", "script line 1: unknown event 'jump'"},
      {"key Hyper\n", "script line 1: unknown key 'Hyper'"},
      {"click sideways\n", "script line 1: expected 'click left|right|middle'"},
      {"idle -1\n", "script line 1: expected 'idle N'"},
      {"idle 1\nmouse none\n", "script line 2: 'mouse none' must come before every event"},
      {"move 1 1\nadapter none\n", "script line 2: 'adapter' must come before every event"},
      {"adapter modes x\n", "script line 1: bad mode number 'x'"},
      {"snap\n", "script line 1: expected 'snap FILE'"},
      {"status a b\n", "script line 1: expected 'status FILE'"},
      {"wheel left\n", "script line 1: expected 'wheel up|down'"},
      {"type\n", "script line 1: expected 'type TEXT'"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(parse_script(text, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

}  // namespace
}  // namespace platform
