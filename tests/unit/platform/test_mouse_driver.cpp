/*
 * Button and motion events are fed straight to the mouse driver, and the tests check what later
 * polls report. A press stays visible until a position read has seen it, and only then does its
 * release count, so a click shorter than the polling interval is not lost.
 */
#include <gtest/gtest.h>

#include "graphics/kit.h"
#include "platform/headless.h"
#include "platform/mouse_driver.h"

namespace platform {
namespace {

struct Read {
  int x, y, buttons;
};

Read read() {
  Read r{};
  mouse_read(r.x, r.y, r.buttons);
  return r;
}

int releases(int button) {
  int x = 0, y = 0;
  return mouse_release_count(button, x, y);
}

class MouseDriver : public ::testing::Test {
 protected:
  // Mouse queries use up script steps and the run exits when the script ends, so the idle count
  // must exceed the queries of a test.
  void SetUp() override {
    use_headless("idle 1000\n");
    kit::set_mode(25);
    mouse_reset();
  }
};

TEST_F(MouseDriver, AClickBetweenTwoReadsIsSeenHeldThenReleased) {
  mouse_event_button(LEFT_BUTTON, true);
  mouse_event_button(LEFT_BUTTON, false);
  EXPECT_EQ(releases(LEFT_BUTTON), 0) << "not yet: nobody saw the press";
  EXPECT_EQ(read().buttons, 1);
  EXPECT_EQ(read().buttons, 0);
  EXPECT_EQ(releases(LEFT_BUTTON), 1);
}

// Both clicks merge into one visible press, yet each release is counted.
TEST_F(MouseDriver, TwoQuickClicksCountTwoReleases) {
  for (int i = 0; i < 2; ++i) {
    mouse_event_button(RIGHT_BUTTON, true);
    mouse_event_button(RIGHT_BUTTON, false);
  }
  EXPECT_EQ(read().buttons, 2);
  EXPECT_EQ(read().buttons, 0);
  EXPECT_EQ(releases(RIGHT_BUTTON), 2);
}

TEST_F(MouseDriver, AHeldButtonIsReleasedAtOnceOnceSeen) {
  mouse_event_button(MIDDLE_BUTTON, true);
  EXPECT_EQ(read().buttons, 4);
  mouse_event_motion(30, 40);
  mouse_event_button(MIDDLE_BUTTON, false);
  EXPECT_EQ(read().buttons, 0);
  int x = 0, y = 0;
  EXPECT_EQ(mouse_release_count(MIDDLE_BUTTON, x, y), 1);
  EXPECT_EQ(x, 30) << "where it was released";
  EXPECT_EQ(y, 40);
}

// The reset drops the unseen press together with its pending release.
TEST_F(MouseDriver, ResetEndsAClickInProgress) {
  mouse_event_button(LEFT_BUTTON, true);
  mouse_event_button(LEFT_BUTTON, false);
  mouse_reset();
  EXPECT_EQ(read().buttons, 0);
  EXPECT_EQ(releases(LEFT_BUTTON), 0);
}

}  // namespace
}  // namespace platform
