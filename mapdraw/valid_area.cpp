/*
 * Marks screen pixels in two passes through the shared scan buffer: rows first, then columns,
 * which raise only pixels holding the row mark, so the order matters.
 */
#include "mapdraw/valid_area.h"

#include <cstdint>

#include "graphics/kit.h"
#include "graphics/scan_buffer.h"
#include "graphics/screen_save.h"
#include "graphics/video.h"

namespace {

constexpr std::uint8_t CONTOUR = 7;
constexpr std::uint8_t INSIDE_ROW = 12;
constexpr std::uint8_t INSIDE_BOTH = 13;

// First and last contour pixel of a run; first > last when there is none.
void contour_span(const std::uint8_t* run, int length, int& first, int& last) {
  // With no contour pixel, first stays above last, so the callers' loops from first to last run
  // zero times and the run goes back unchanged.
  first = length + 1;
  last = -1;
  for (int i = 0; i < length; ++i) {
    if (run[i] == CONTOUR) {
      if (first > length) first = i;
      last = i;
    }
  }
}

}  // namespace

void valid_area() {
  std::uint8_t* run = scan_buffer.data();
  int first = 0, last = 0;
  for (int y = 0; y < screen_height; ++y) {
    read_row(0, screen_width - 1, y, run);
    contour_span(run, screen_width, first, last);
    for (int x = first; x < last; ++x) {
      // Contour pixels keep their colour here because the column pass searches for them again.
      if (run[x] != CONTOUR) run[x] = INSIDE_ROW;
    }
    write_row(0, screen_width - 1, y, run);
  }
  for (int x = 0; x < screen_width; ++x) {
    kit::get_block(run, x, x, 0, screen_height - 1);
    contour_span(run, screen_height, first, last);
    for (int y = first; y < last; ++y) {
      if (run[y] == INSIDE_ROW) run[y] = INSIDE_BOTH;
    }
    kit::put_block(run, x, x, 0, screen_height - 1);
  }
}
