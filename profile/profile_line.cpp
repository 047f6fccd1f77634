#include "profile/profile_line.h"

#include <algorithm>
#include <utility>

#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "graphics/scan_buffer.h"
#include "graphics/video.h"

std::int16_t last_lat_row = 240;
std::int16_t last_lon_col = 320;

namespace {

// Inverts the run x1..x2, y1..y2 (one of them a single row or column) through
// scan_buffer. The run is cut to the screen: the start positions 240 and 320 lie off the
// smallest screen, and the kit's block operations are not to be given such pixels.
void invert_run(int x1, int x2, int y1, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, screen_width - 1);
  y2 = std::min(y2, screen_height - 1);
  if (x2 < x1 || y2 < y1) return;
  const std::size_t length = static_cast<std::size_t>(x2 - x1 + 1) * (y2 - y1 + 1);
  if (length > scan_buffer.size()) return;
  kit::get_block(scan_buffer.data(), x1, x2, y1, y2);
  for (std::size_t i = 0; i < length; ++i)
    scan_buffer[i] = static_cast<std::uint8_t>(~scan_buffer[i]);
  kit::put_block(scan_buffer.data(), x1, x2, y1, y2);
}

// One line pick. along_rows: the line is a row following the pointer's row; otherwise a
// column following its column. remembered is last_lat_row or last_lon_col.
int pick_line(bool along_rows, std::int16_t& remembered) {
  auto invert = [along_rows](int at) {
    if (along_rows) {
      xor_hline(0, screen_width - 1, at);
    } else {
      xor_vline(0, screen_height - 1, at);
    }
  };
  int prev = remembered;
  if (along_rows) {
    pointer_place(prev, 0);
  } else {
    pointer_place(0, prev);
  }
  invert(prev);
  int right = 0, left = 0, y = 0, x = 0;
  for (;;) {
    pointer_poll(right, left, y, x);
    if (left) break;
    const int at = along_rows ? y : x;
    if (at != prev) {
      invert(prev);
      invert(at);
      prev = at;
      remembered = static_cast<std::int16_t>(at);
    }
  }
  invert(prev);
  return along_rows ? y : x;
}

}  // namespace

void xor_hline(int x1, int x2, int y) {
  invert_run(x1, x2, y, y);
}

void xor_vline(int y1, int y2, int x) {
  invert_run(x, x, y1, y2);
}

int pick_lat_row() {
  return pick_line(true, last_lat_row);
}

int pick_lon_col() {
  return pick_line(false, last_lon_col);
}
