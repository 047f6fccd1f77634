/*
 * Checks copying of single pixel runs and of whole rectangles between the screen and a caller's
 * buffer. Each test paints a known picture, calls the row or rectangle functions, and compares
 * both the screen and the buffer with what the picture formula predicts. Buffers are filled with
 * 0xAB where a call should leave them alone, so an unwanted write shows. The rectangle results
 * follow the row rule: a row that does not fit on the screen is skipped whole.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/kit.h"
#include "graphics/screen_save.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/support/headless_screen.h"

namespace {

std::uint8_t picture(int x, int y) {
  // Moving one pixel right changes the value by 7 and one down by 13, modulo 251, so a copy
  // shifted by one place does not match.
  return static_cast<std::uint8_t>((x * 7 + y * 13) % 251);
}

// A 640 x 480 screen holding a picture in which neighbouring pixels differ.
void picture_640() {
  start_headless_screen(25, "");
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) platform::screen().row(y)[x] = picture(x, y);
  }
}

std::vector<std::uint8_t> frame() {
  const auto& fb = platform::screen().fb;
  return {fb.begin(), fb.begin() + 640 * 480};
}

std::uint8_t px(int x, int y) {
  return platform::screen().row(y)[x];
}

TEST(Rows, ReadAndWriteCopyTheRun) {
  picture_640();
  std::vector<std::uint8_t> run(5);
  // Both x limits are inclusive, so 635 to 639 fills exactly five bytes, here at the very end of
  // the last row.
  read_row(635, 639, 479, run.data());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run[i], picture(635 + i, 479));
  const std::vector<std::uint8_t> ink = {1, 2, 3, 4, 5};
  EXPECT_EQ(write_row(0, 4, 0, ink.data()), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(px(i, 0), ink[i]);
  EXPECT_EQ(px(5, 0), picture(5, 0));
}

TEST(Rows, RunsNotWhollyOnTheScreenAreRefusedWhole) {
  // The cases are a run one pixel too long on the right, one starting left of the screen, rows
  // just above and below it, and a run whose end lies before its start.
  struct Case {
    int x1, x2, y;
  } cases[] = {
      {630, 640, 10},  // x2 = screen_width
      {-1, 5, 10},    {10, 20, -1}, {10, 20, 480}, {20, 10, 10},
  };
  for (const Case& c : cases) {
    picture_640();
    const auto before = frame();
    // 700 bytes is more than any of these runs could need.
    std::vector<std::uint8_t> buffer(700, 0xAB);
    EXPECT_EQ(write_row(c.x1, c.x2, c.y, buffer.data()), -1) << c.x1 << " " << c.x2 << " " << c.y;
    EXPECT_EQ(frame(), before) << "not even the on-screen part is written";
    read_row(c.x1, c.x2, c.y, buffer.data());
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(700, 0xAB)) << "nothing is read";
  }
}

TEST(Rects, SaveSavesAndPaintsThenRestorePutsBack) {
  picture_640();
  const auto before = frame();
  std::vector<std::uint8_t> saved(30 * 20);
  save_rect(0, saved.data(), 100, 200, 30, 20);
  for (int i = 0; i < 20; ++i) {
    for (int k = 0; k < 30; ++k) {
      // Rows are packed in the buffer with no gap, so pixel (100 + k, 200 + i) is at i * 30 + k.
      EXPECT_EQ(saved[i * 30 + k], picture(100 + k, 200 + i));
      EXPECT_EQ(px(100 + k, 200 + i), 0);
    }
  }
  // These three pixels lie just left, right and below the rectangle, which covers columns 100 to
  // 129 and rows 200 to 219.
  EXPECT_EQ(px(99, 200), picture(99, 200));
  EXPECT_EQ(px(130, 219), picture(130, 219));
  EXPECT_EQ(px(100, 220), picture(100, 220));
  restore_rect(saved.data(), 100, 200, 30, 20);
  EXPECT_EQ(frame(), before);

  std::vector<std::uint8_t> top(640);
  save_rect(6, top.data(), 0, 0, 640, 1);  // the widest run, in another colour
  EXPECT_EQ(px(639, 0), 6);
  restore_rect(top.data(), 0, 0, 640, 1);
  EXPECT_EQ(frame(), before);
}

TEST(Rects, EmptyRectanglesChangeNothing) {
  picture_640();
  const auto before = frame();
  std::vector<std::uint8_t> saved(16, 0xAB);
  // With a width of 0 the inclusive run would end at 9, before its start at 10.
  save_rect(0, saved.data(), 10, 10, 0, 4);
  save_rect(0, saved.data(), 10, 10, 4, 0);
  EXPECT_EQ(frame(), before);
  EXPECT_EQ(saved, std::vector<std::uint8_t>(16, 0xAB));
}

TEST(Rects, RowsBelowTheScreenAreLeftAlone) {
  picture_640();
  std::vector<std::uint8_t> saved(4 * 5, 0xAB);
  save_rect(2, saved.data(), 50, 477, 4, 5);  // rows 477..479 on screen, 480 and 481 not
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 4; ++k) {
      if (i < 3) {
        EXPECT_EQ(saved[i * 4 + k], picture(50 + k, 477 + i));
        EXPECT_EQ(px(50 + k, 477 + i), 2);
      } else {
        // The bytes of a skipped row stay reserved in the buffer, so the rows keep their offsets
        // when they are restored.
        EXPECT_EQ(saved[i * 4 + k], 0xAB) << "row " << i << " keeps its old contents";
      }
    }
  }
  // Changing one saved byte shows that the restore takes its data from the buffer.
  saved[0] = 77;
  restore_rect(saved.data(), 50, 477, 4, 5);
  EXPECT_EQ(px(50, 477), 77);
  EXPECT_EQ(px(51, 479), picture(51, 479));
}

TEST(Rects, RectanglesStickingOutSidewaysAreSkippedEntirely) {
  // Columns -1 to 2 and 637 to 640 each stick out by a single pixel, which is enough for all three
  // rows to be skipped in both directions.
  for (const int x : {-1, 637}) {
    picture_640();
    const auto before = frame();
    std::vector<std::uint8_t> saved(4 * 3, 0xAB);
    save_rect(2, saved.data(), x, 10, 4, 3);
    EXPECT_EQ(frame(), before) << x;
    EXPECT_EQ(saved, std::vector<std::uint8_t>(12, 0xAB)) << x;
    std::vector<std::uint8_t> ink(12, 9);
    restore_rect(ink.data(), x, 10, 4, 3);
    EXPECT_EQ(frame(), before) << x;
  }
}

}  // namespace
