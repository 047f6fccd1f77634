// Rows go through read_row/write_row, which refuse a run not wholly on the screen;
// columns go through the kit's blocks, which skip the pixels off the screen. Either way a
// run is read into scan_buffer, complemented and written back.
#include "gridrun/grid_lattice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/kit.h"
#include "graphics/scan_buffer.h"
#include "graphics/screen_save.h"
#include "graphics/video.h"

namespace {

void complement(int count) {
  std::uint8_t* p = scan_buffer.data();
  for (int i = 0; i < count; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
}

void invert_rows(int x0, int y0, int w, int h, int sy) {
  // A run wider than the buffer is wider than any screen, so write_row would refuse it.
  if (w < 1 || w > static_cast<int>(scan_buffer.size())) return;
  for (int y = y0; y <= y0 + h - 1; y += sy) {
    read_row(x0, x0 + w - 1, y, scan_buffer.data());
    complement(w);
    write_row(x0, x0 + w - 1, y, scan_buffer.data());
  }
}

void invert_columns(int x0, int y0, int w, int h, int sx) {
  // Only the on-screen part of a column changes, so only that part is copied.
  const int top = std::max(y0, 0);
  const int bottom = std::min(y0 + h - 1, static_cast<int>(screen_height) - 1);
  const int rows = bottom - top + 1;
  if (rows < 1 || rows > static_cast<int>(scan_buffer.size())) return;
  for (int x = x0; x <= x0 + w - 1; x += sx) {
    if (x < 0 || x >= screen_width) continue;
    kit::get_block(scan_buffer.data(), x, x, top, bottom);
    complement(rows);
    kit::put_block(scan_buffer.data(), x, x, top, bottom);
  }
}

}  // namespace

void xor_grid(int x0, int y0, int w, int h, int sx, int sy) {
  if (sx < 1 || sy < 1) return;
  if (sx > 1) invert_rows(x0, y0, w, h, sy);
  if (sy > 1) invert_columns(x0, y0, w, h, sx);
}
