// Text screen operations on the emulated screen's cells. Windows are clipped to the
// screen, so no bound handed in can write outside it.
#include "filesel/text_screen.h"

#include <algorithm>

#include "platform/screen_state.h"

namespace {

using platform::TEXT_COLS;
using platform::TEXT_ROWS;

struct Window {
  int left, right, top, bottom;
  // Bounds are inclusive, so left equal to right is still one column. A window wholly off the
  // screen comes out of clip with crossed bounds, such as left 85 and right 79, and counts as
  // empty.
  bool empty() const { return left > right || top > bottom; }
};

Window clip(int left, int right, int top, int bottom) {
  return {std::max(left, 0), std::min(right, TEXT_COLS - 1), std::max(top, 0),
          std::min(bottom, TEXT_ROWS - 1)};
}

void put_cell(int column, int row, std::uint8_t ch, std::uint8_t attribute) {
  if (column < 0 || column >= TEXT_COLS || row < 0 || row >= TEXT_ROWS) return;
  platform::screen().text[row][column] = {ch, attribute};
}

// Does no bounds test of its own: w must come from clip and not be empty, and row must lie inside
// it.
void blank_row(const Window& w, int row, std::uint8_t attribute) {
  auto& cells = platform::screen().text[row];
  std::fill(cells.begin() + w.left, cells.begin() + w.right + 1,
            platform::TextCell{' ', attribute});
}

}  // namespace

void put_text(int column, int row, int width, std::uint8_t attribute, std::string_view text) {
  constexpr int TAB_CELLS = 5;
  // Counting cells across the whole screen makes the run into the next row plain arithmetic: row
  // 3, column 78 is cell 318, and two characters on, cell 320 is row 4, column 0.
  int cell = row * TEXT_COLS + column;
  const bool limited = width != 0;
  int units = width;
  for (char c : text) {
    if (limited && units <= 0) break;
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch == '\t') {
      const int spaces = limited ? std::min(TAB_CELLS, units) : TAB_CELLS;
      for (int i = 0; i < spaces; ++i, ++cell)
        put_cell(cell % TEXT_COLS, cell / TEXT_COLS, ' ', attribute);
      // Takes the full 5 even when fewer spaces were written. With 3 units left the tab writes 3
      // spaces and leaves -2, which is why the loop tests for <= 0.
      units -= TAB_CELLS;
      continue;
    }
    // Spent before the control character test, so a skipped character still uses up width.
    --units;
    if (ch < 0x20) continue;
    put_cell(cell % TEXT_COLS, cell / TEXT_COLS, ch, attribute);
    ++cell;
  }
  platform::screen().text_dirty = true;
}

void draw_double_frame(int left, int right, int top, int bottom, std::uint8_t attribute) {
  constexpr std::uint8_t HORIZONTAL = 0xCD, VERTICAL = 0xBA, TOP_LEFT = 0xC9, TOP_RIGHT = 0xBB,
                         BOTTOM_LEFT = 0xC8, BOTTOM_RIGHT = 0xBC;
  for (int x = left + 1; x < right; ++x) {
    put_cell(x, top, HORIZONTAL, attribute);
    put_cell(x, bottom, HORIZONTAL, attribute);
  }
  for (int y = top + 1; y < bottom; ++y) {
    put_cell(left, y, VERTICAL, attribute);
    put_cell(right, y, VERTICAL, attribute);
  }
  put_cell(left, top, TOP_LEFT, attribute);
  put_cell(right, top, TOP_RIGHT, attribute);
  put_cell(left, bottom, BOTTOM_LEFT, attribute);
  put_cell(right, bottom, BOTTOM_RIGHT, attribute);
  platform::screen().text_dirty = true;
}

void clear_text_window(int left, int right, int top, int bottom, std::uint8_t attribute) {
  scroll_text_window(ScrollDirection::up, 0, left, right, top, bottom, attribute);
}

void scroll_text_window(ScrollDirection direction, int lines, int left, int right, int top,
                        int bottom, std::uint8_t attribute) {
  const Window w = clip(left, right, top, bottom);
  if (w.empty()) return;
  const int rows = w.bottom - w.top + 1;
  // Measured against the clipped window. With lines equal to rows neither move loop runs and the
  // blanking loop covers the window, which is what clear_text_window relies on when it passes 0.
  if (lines <= 0 || lines > rows) lines = rows;
  auto& text = platform::screen().text;
  auto move_row = [&](int from, int to) {
    std::copy(text[from].begin() + w.left, text[from].begin() + w.right + 1,
              text[to].begin() + w.left);
  };
  if (direction == ScrollDirection::up) {
    // Runs from the top so that a row is copied before it is overwritten. For rows 2 to 20 and one
    // line, rows 3 to 20 land on 2 to 19 and row 20 is blanked.
    for (int y = w.top; y + lines <= w.bottom; ++y) move_row(y + lines, y);
    for (int y = w.bottom - lines + 1; y <= w.bottom; ++y) blank_row(w, y, attribute);
  } else {
    // Runs from the bottom for the same reason; from the top, the first row would be smeared down
    // the window.
    for (int y = w.bottom; y - lines >= w.top; --y) move_row(y - lines, y);
    for (int y = w.top; y < w.top + lines; ++y) blank_row(w, y, attribute);
  }
  platform::screen().text_dirty = true;
}
