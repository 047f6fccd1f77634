/*
 * Window sizes, mouse positions and key codes are turned into what a PC program in a fixed
 * graphics mode expects, and compared with worked values. The geometry tests first fit the mode's
 * picture into the output and then pass that viewport to the conversions between window points and
 * mode pixels, so both steps must be given the same sizes. The key tests need no window: they map
 * scancodes and the Alt and Ctrl state to PC keys.
 */
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/window_geometry.h"
#include "platform/window_keys.h"

namespace platform {
namespace {

TEST(WindowGeometry, LargestIntegerScaleThatFits) {
  EXPECT_EQ(fitting_scale(640, 480, 1600, 1200), 2);
  EXPECT_EQ(fitting_scale(640, 480, 1920, 1440), 3);
  // The width would allow 6 and the height 1080 / 200 = 5.4, so the smaller, rounded down, wins.
  EXPECT_EQ(fitting_scale(320, 200, 1920, 1080), 5);
  EXPECT_EQ(fitting_scale(1024, 768, 1366, 768), 1);
  EXPECT_EQ(fitting_scale(1024, 768, 800, 600), 1) << "never below 1";
}

TEST(WindowGeometry, ViewportIsCentredAtIntegerScale) {
  Viewport v = fit_viewport(640, 480, 1280, 960);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.w, 1280);
  EXPECT_EQ(v.h, 960);
  // Both sides fit twice, giving 1280x960; the bars are (1500 - 1280) / 2 = 110 and (1000 - 960) /
  // 2 = 20.
  v = fit_viewport(640, 480, 1500, 1000);  // resized: scale 2, bars around
  EXPECT_EQ(v.w, 1280);
  EXPECT_EQ(v.h, 960);
  EXPECT_EQ(v.x, 110);
  EXPECT_EQ(v.y, 20);
  v = fit_viewport(640, 480, 2560, 1920);  // HiDPI output of a 1280x960 window
  EXPECT_EQ(v.w, 2560);
  EXPECT_EQ(v.h, 1920);
}

TEST(WindowGeometry, ShrunkBelowScaleOneKeepsTheAspect) {
  // Below scale 1 the factor need not be whole: the width allows 320 / 640 = 0.5, the height more,
  // so the picture is 320x240 with (400 - 240) / 2 = 80 above it.
  Viewport v = fit_viewport(640, 480, 320, 400);
  EXPECT_EQ(v.w, 320);
  EXPECT_EQ(v.h, 240);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 80);
}

TEST(WindowGeometry, WindowPointsToModePixels) {
  // out is the drawing area in pixels, win the same area in window points, and wx, wy a mouse
  // position in points. They differ on HiDPI: point 640 is pixel 1280, which at scale 4 is mode
  // pixel 320. With letter-box bars, 311 - 110 = 201 gives pixel 100 at scale 2.
  struct Case {
    const char* name;
    int out_w, out_h, win_w, win_h, wx, wy, mx, my;
  } cases[] = {
      {"scale 2, origin", 1280, 960, 1280, 960, 0, 0, 0, 0},
      {"scale 2, second pixel", 1280, 960, 1280, 960, 3, 2, 1, 1},
      {"scale 2, last pixel", 1280, 960, 1280, 960, 1279, 959, 639, 479},
      {"letter-box bar clamps", 1500, 1000, 1500, 1000, 5, 5, 0, 0},
      {"letter-box offset", 1500, 1000, 1500, 1000, 110 + 201, 20 + 101, 100, 50},
      {"beyond the window clamps", 1280, 960, 1280, 960, 5000, -40, 639, 0},
      {"HiDPI: points are half the pixels", 2560, 1920, 1280, 960, 640, 480, 320, 240},
      {"shrunk window: one point covers two pixels", 320, 240, 320, 240, 319, 239, 638, 478},
  };
  for (const Case& c : cases) {
    Viewport v = fit_viewport(640, 480, c.out_w, c.out_h);
    // No correct answer is -1, so a call that left these unset would fail the case.
    int mx = -1, my = -1;
    window_to_mode(v, 640, 480, c.win_w, c.win_h, c.out_w, c.out_h, c.wx, c.wy, mx, my);
    EXPECT_EQ(mx, c.mx) << c.name;
    EXPECT_EQ(my, c.my) << c.name;
  }
}

TEST(WindowGeometry, PlacementRoundTripsAtEveryIntegerScaleAndLetterBox) {
  // Each row is output size, then window size. The conversions take the window first, hence s[2],
  // s[3] before s[0], s[1] below. No size is under scale 1, where one point covers several pixels
  // and the way back could not be exact.
  const int sizes[][4] = {{1280, 960, 1280, 960},
                          {1500, 1000, 1500, 1000},
                          {2560, 1920, 1280, 960},
                          {640, 480, 640, 480}};
  for (const auto& s : sizes) {
    Viewport v = fit_viewport(640, 480, s[0], s[1]);
    for (int mx : {0, 1, 100, 639}) {
      for (int my : {0, 50, 479}) {
        int wx = 0, wy = 0, bx = -1, by = -1;
        mode_to_window(v, 640, 480, s[2], s[3], s[0], s[1], mx, my, wx, wy);
        window_to_mode(v, 640, 480, s[2], s[3], s[0], s[1], wx, wy, bx, by);
        EXPECT_EQ(bx, mx) << s[0] << "x" << s[1] << " at " << mx << "," << my;
        EXPECT_EQ(by, my) << s[0] << "x" << s[1] << " at " << mx << "," << my;
      }
    }
  }
}

// SDL scancodes are the USB HID keyboard usage numbers.
constexpr int HID_A = 4, HID_F = 9, HID_Q = 20, HID_Z = 29, HID_RETURN = 40, HID_ESCAPE = 41,
              HID_BACKSPACE = 42, HID_TAB = 43, HID_F1 = 58, HID_F10 = 67, HID_INSERT = 73,
              HID_HOME = 74, HID_PAGEUP = 75, HID_DELETE = 76, HID_END = 77, HID_PAGEDOWN = 78,
              HID_RIGHT = 79, HID_LEFT = 80, HID_DOWN = 81, HID_UP = 82, HID_KP_ENTER = 88,
              HID_1 = 30, HID_SPACE = 44;

TEST(WindowKeys, ScancodesToPcKeys) {
  // Ctrl with a letter gives its place in the alphabet, from 1 for A to 26 for Z, and Alt gives
  // the letter's scan code as an extended key. Plain letters, digits and space must give NONE:
  // they arrive as text input too, and would otherwise be typed twice.
  struct Case {
    const char* name;
    int scancode;
    bool alt, ctrl;
    PcKey::Kind kind;
    int code;
  } cases[] = {
      {"Up", HID_UP, false, false, PcKey::EXTENDED, SCAN_UP},
      {"Down", HID_DOWN, false, false, PcKey::EXTENDED, SCAN_DOWN},
      {"Left", HID_LEFT, false, false, PcKey::EXTENDED, SCAN_LEFT},
      {"Right", HID_RIGHT, false, false, PcKey::EXTENDED, SCAN_RIGHT},
      {"Home", HID_HOME, false, false, PcKey::EXTENDED, SCAN_HOME},
      {"End", HID_END, false, false, PcKey::EXTENDED, SCAN_END},
      {"PgUp", HID_PAGEUP, false, false, PcKey::EXTENDED, SCAN_PGUP},
      {"PgDn", HID_PAGEDOWN, false, false, PcKey::EXTENDED, SCAN_PGDN},
      {"Ins", HID_INSERT, false, false, PcKey::EXTENDED, SCAN_INS},
      {"Del", HID_DELETE, false, false, PcKey::EXTENDED, SCAN_DEL},
      {"F1", HID_F1, false, false, PcKey::EXTENDED, SCAN_F1},
      {"F10", HID_F10, false, false, PcKey::EXTENDED, SCAN_F10},
      {"Enter", HID_RETURN, false, false, PcKey::CHAR, 13},
      {"keypad Enter", HID_KP_ENTER, false, false, PcKey::CHAR, 13},
      {"Esc", HID_ESCAPE, false, false, PcKey::CHAR, 27},
      {"Backspace", HID_BACKSPACE, false, false, PcKey::CHAR, 8},
      {"Tab", HID_TAB, false, false, PcKey::CHAR, 9},
      {"Alt+F", HID_F, true, false, PcKey::EXTENDED, 0x21},
      {"Alt+A", HID_A, true, false, PcKey::EXTENDED, 0x1E},
      {"Alt+Q", HID_Q, true, false, PcKey::EXTENDED, 0x10},
      {"Alt+Z", HID_Z, true, false, PcKey::EXTENDED, 0x2C},
      {"Ctrl+A", HID_A, false, true, PcKey::CHAR, 1},
      {"Ctrl+Z", HID_Z, false, true, PcKey::CHAR, 26},
      {"letter: from text input", HID_F, false, false, PcKey::NONE, 0},
      {"digit: from text input", HID_1, false, false, PcKey::NONE, 0},
      {"space: from text input", HID_SPACE, false, false, PcKey::NONE, 0},
  };
  for (const Case& c : cases) {
    PcKey k = pc_key_for_scancode(c.scancode, c.alt, c.ctrl);
    EXPECT_EQ(k.kind, c.kind) << c.name;
    EXPECT_EQ(k.code, c.code) << c.name;
  }
}

TEST(WindowKeys, EveryLetterKeyHasItsPcScanCode) {
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('a' + i);
    // HID numbers run in alphabetical order from 4, so HID_A + i is the letter's key. PC scan
    // codes follow the keyboard rows instead (Q 0x10, A 0x1E, Z 0x2C), so each letter is checked
    // against letter_scan_code.
    EXPECT_EQ(pc_scan_of_scancode(HID_A + i), letter_scan_code(letter)) << letter;
  }
}

}  // namespace
}  // namespace platform
