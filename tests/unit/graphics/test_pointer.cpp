/*
 * Drives the pointer functions with scripted mouse and keyboard events on the headless platform. A
 * script is loaded first, then the mode is set and the pointer started; each poll afterwards
 * returns the key, buttons and position together. The tests cover keys acting as buttons, held
 * buttons, limits on the position and running without a mouse.
 */
#include <gtest/gtest.h>

#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "platform/headless.h"
#include "platform/mouse_driver.h"

namespace {

struct Poll {
  int key, right, left, y, x;
};

Poll poll() {
  Poll p{};
  // pointer_poll fills its arguments in the order right, left, y, x, so y comes before x here and
  // in pointer_place.
  p.key = pointer_poll(p.right, p.left, p.y, p.x);
  return p;
}

void start(const std::string& script) {
  platform::use_headless(script + "idle 1000\n");
  kit::set_mode(25);
  has_mouse = 4;
  pointer_start(4);
}

TEST(PointerPoll, KeysStandInForButtons) {
  // Enter also reports the left button and Esc the right one, while their key codes are still
  // returned. The middle button counts as both.
  struct Case {
    const char* script;
    int key, right, left;
  } cases[] = {
      {"key Enter\n", 13, 0, 1},  {"key Esc\n", 27, 1, 0},       {"key q\n", 113, 0, 0},
      {"key Up\n", 0x4800, 0, 0}, {"key Right\n", 0x4D00, 0, 0}, {"press middle\n", 0, 1, 1},
      {"press right\n", 0, 1, 0},
  };
  for (const auto& c : cases) {
    start(c.script);
    // The event lands on the first step of the poll, so one poll sees it.
    const Poll p = poll();
    EXPECT_EQ(p.key, c.key) << c.script;
    EXPECT_EQ(p.right, c.right) << c.script;
    EXPECT_EQ(p.left, c.left) << c.script;
  }
}

TEST(PointerPoll, EnterAndLeftButtonTogether) {
  start("press left\nkey Enter\n");
  const Poll p = poll();
  EXPECT_EQ(p.left, 1);
  EXPECT_EQ(p.key, 13);
}

TEST(PointerPoll, HeldButtonIsReportedAtEveryPoll) {
  start("press left\nmove 100 50\nidle 4\nrelease left\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(poll().left, 1) << i;
  const Poll last = poll();
  EXPECT_EQ(last.x, 100);
  EXPECT_EQ(last.y, 50);
  int n = 0;
  while (poll().left) ++n;
  int count = 0;
  pointer_releases(0, count);
  EXPECT_EQ(count, 1);
  // Reading the count resets it, so the second call finds no release.
  pointer_releases(0, count);
  EXPECT_EQ(count, 0);
}

TEST(PointerPoll, WithoutMouseTheKeyboardIsRead) {
  platform::use_headless("mouse none\nkey x\nidle 10\n");
  kit::set_mode(25);
  has_mouse = 0;
  EXPECT_LT(pointer_start(4), 0);
  const Poll p = poll();  // waits for the key
  EXPECT_EQ(p.key, 'x');
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  // has_mouse is a global, so it is put back for whatever runs next in the same process.
  has_mouse = 4;
}

TEST(PointerPlace, ClampedByTheLimits) {
  start("");
  pointer_xrange(10, 100);
  pointer_yrange(20, 30);
  // The arguments are y = 5 and x = 500. The limits turn them into y = 20 and x = 100.
  pointer_place(5, 500);
  Poll p = poll();
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 20);
  pointer_place(25, 50);
  p = poll();
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 25);
  EXPECT_EQ(pointer_scale, 4) << "the scale is a stored value";
  EXPECT_EQ(platform::pointer_state().xmax, 100) << "pixels, not scaled units";
}

TEST(PointerPlace, MotionIsClampedToo) {
  start("move 700 -3\n");
  const Poll p = poll();
  // Scripted motion to x = 700, y = -3 ends at the screen edges without any range having been set
  // by the test.
  EXPECT_EQ(p.x, 639);
  EXPECT_EQ(p.y, 0);
}

TEST(PointerStart, SpeedAndButtons) {
  start("");
  EXPECT_EQ(pointer_start(8), 3);
  EXPECT_EQ(pointer_scale, 8);
  EXPECT_EQ(platform::pointer_state().hspeed, 16);
  EXPECT_FALSE(platform::pointer_state().visible);
}

}  // namespace
