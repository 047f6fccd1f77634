#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "input/pick_point.h"
#include "platform/headless.h"
#include "platform/mouse_driver.h"
#include "platform/screen_state.h"
#include "tests/support/headless_screen.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

// Every poll is two input steps (position, key test), a key read one more; the first
// poll only places the crosshair, so the scripts wait a few steps before acting.
struct Pick {
  int colour, right, left, y, x;
};

// Single steps: a snapshot after "idle N" would be written at its second step already.
std::string steps(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "idle 1\n";
  return s;
}

// A 640 x 480 screen of varied colours, the pointer at (x 100, y 50).
void start(const std::string& script) {
  start_headless_screen(25, script + "idle 1000\n");
  has_mouse = 4;
  pointer_start(4);
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      platform::screen().row(y)[x] = static_cast<std::uint8_t>((x * 3 + y * 5) % 200);
    }
  }
  pointer_place(50, 100);
}

std::vector<std::uint8_t> framebuffer() {
  const auto& fb = platform::screen().fb;
  return {fb.begin(), fb.begin() + screen_width * screen_height};
}

Pick pick(int wait) {
  Pick p{};
  p.colour = pick_point(p.right, p.left, p.y, p.x, wait);
  return p;
}

TEST(PickPoint, ReportsThePictureUnderThePointerAndErasesTheCrosshair) {
  start("idle 2\nmove 200 120\nidle 2\nclick left\n");
  const auto before = framebuffer();
  const Pick p = pick(1);
  EXPECT_EQ(p.left, 1);
  EXPECT_EQ(p.right, 0);
  EXPECT_EQ(p.x, 200);
  EXPECT_EQ(p.y, 120);
  EXPECT_EQ(p.colour, (200 * 3 + 120 * 5) % 200);
  EXPECT_EQ(framebuffer(), before);
}

TEST(PickPoint, CrosshairFollowsThePointer) {
  TempDir dir;
  const std::string first = dir.file("first.png");
  const std::string moved = dir.file("moved.png");
  start(steps(4) + "snap " + first + "\nmove 300 200\n" + steps(4) + "snap " + moved +
        "\nkey Esc\n");
  const auto before = framebuffer();
  const Pick p = pick(1);
  EXPECT_EQ(p.right, 1);
  EXPECT_EQ(p.left, 0);

  // An arm pixel is light over dark pixels (128 or less), dark over bright ones.
  auto crosshair_at = [&](const IndexedImage& img, int cx, int cy) {
    for (int d = -5; d <= 5; ++d) {
      if (d == 0) continue;
      for (auto [x, y] : {std::pair{cx + d, cy}, std::pair{cx, cy + d}}) {
        const int under = before[y * screen_width + x];
        const int want = under <= 128 ? crosshair_light : crosshair_dark;
        if (img.at(x, y) != want) return false;
      }
    }
    return img.at(cx, cy) == before[cy * screen_width + cx];
  };
  const IndexedImage a = read_indexed_png(first);
  const IndexedImage b = read_indexed_png(moved);
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(b.width, 640);
  EXPECT_TRUE(crosshair_at(a, 100, 50));
  EXPECT_TRUE(crosshair_at(b, 300, 200));
  EXPECT_EQ(b.at(105, 50), before[50 * screen_width + 105]) << "the old crosshair is erased";
  EXPECT_EQ(framebuffer(), before);
}

TEST(PickPoint, BothButtonsReturnOnlyAfterBothAreReleased) {
  start("idle 1\npress left\npress right\nidle 3\nrelease left\nidle 3\nrelease right\n");
  const Pick p = pick(1);
  EXPECT_EQ(p.left, 1);
  EXPECT_EQ(p.right, 1);
  EXPECT_EQ(platform::pointer_state().buttons, 0);
}

TEST(PickPoint, ReleaseWaitAddsTheFlagsSeenWhileWaiting) {
  // Left pressed alone; the right button comes down before the left is up.
  start("idle 1\npress left\nidle 1\npress right\nrelease left\nidle 1\nrelease right\n");
  const Pick p = pick(1);
  EXPECT_EQ(p.left, 1);
  EXPECT_EQ(p.right, 1);
  EXPECT_EQ(platform::pointer_state().buttons, 0);
}

TEST(PickPoint, OtherWaitValuesReturnWhileTheButtonIsHeld) {
  for (int wait : {0, 2}) {
    start("idle 1\npress middle\nidle 5\n");
    const Pick p = pick(wait);
    EXPECT_EQ(p.left, 1) << wait;
    EXPECT_EQ(p.right, 1) << wait;
    EXPECT_EQ(platform::pointer_state().buttons, 4) << wait;
  }
}

TEST(PickPoint, KeysPickToo) {
  struct Case {
    const char* key;
    int right, left;
  } cases[] = {{"Enter", 0, 1}, {"Esc", 1, 0}};
  for (const auto& c : cases) {
    start(std::string("idle 4\nkey ") + c.key + "\n");
    const Pick p = pick(1);
    EXPECT_EQ(p.right, c.right) << c.key;
    EXPECT_EQ(p.left, c.left) << c.key;
    EXPECT_EQ(p.x, 100) << c.key;
    EXPECT_EQ(p.y, 50) << c.key;
  }
}

}  // namespace
