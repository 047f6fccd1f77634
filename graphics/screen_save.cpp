// Row runs go through the kit's block operations only after the whole run has passed the
// bounds test, so a rectangle sticking out left or right is skipped entirely and one
// sticking out at the top or bottom is handled for its on-screen rows.
#include "graphics/screen_save.h"

#include <algorithm>
#include <cstddef>

#include "graphics/kit.h"
#include "graphics/video.h"

std::array<std::uint8_t, 1024> row_buffer;

namespace {

bool on_screen(int x1, int x2, int y) {
  return y >= 0 && y < screen_height && x1 >= 0 && x2 < screen_width && x1 <= x2;
}

}  // namespace

void read_row(int x1, int x2, int y, std::uint8_t* buffer) {
  if (on_screen(x1, x2, y)) kit::get_block(buffer, x1, x2, y, y);
}

int write_row(int x1, int x2, int y, const std::uint8_t* buffer) {
  if (!on_screen(x1, x2, y)) return -1;
  kit::put_block(buffer, x1, x2, y, y);
  return 1;
}

void save_rect(int fill, std::uint8_t* buffer, int x, int y, int w, int h) {
  if (w <= 0) return;  // every row would be refused
  const int painted = std::clamp(w, 0, static_cast<int>(row_buffer.size()));
  std::fill_n(row_buffer.begin(), painted, static_cast<std::uint8_t>(fill));
  for (int i = 0; i < h; ++i) {
    read_row(x, x + w - 1, y + i, buffer + static_cast<std::ptrdiff_t>(i) * w);
    write_row(x, x + w - 1, y + i, row_buffer.data());
  }
}

void restore_rect(const std::uint8_t* buffer, int x, int y, int w, int h) {
  if (w <= 0) return;
  for (int i = 0; i < h; ++i) {
    write_row(x, x + w - 1, y + i, buffer + static_cast<std::ptrdiff_t>(i) * w);
  }
}
