// The contour map: the screen cleared to the background, then every segment of the point
// file as a polyline in the contour colour (nothing else on the map may use that colour).
#include "mapdraw/map_display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset_reader.h"
#include "dataset/record_offsets.h"
#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "host/failure.h"
#include "host/text_encoding.h"
#include "mapdraw/level_colours.h"
#include "mapdraw/map_raster.h"

namespace {

constexpr int MAP_BACKGROUND = 15;
constexpr int CONTOUR_COLOUR = 7;

// The raster's buffers, a row and the record offsets kept for the next redraw: no fresh
// pages to fault in each time.
struct Display {
  MapRaster raster;
  std::vector<std::uint8_t> row;
  std::vector<std::int32_t> offsets;
  std::string kept_for;  // the base whose offsets were handed in for the next drawing
};

// Never destroyed: freeing the buffers at exit shrank the heap there, a system call and a
// flush of the address space on every core the drawing threads ran on, only for the
// process's end to give all its memory back anyway.
Display& display = *new Display;

// Each byte of mask bits as the eight screen pixels it stands for, lowest bit first.
constexpr auto PIXELS = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int j = 0; j < 8; ++j) table[b][j] = (b >> j) & 1 ? CONTOUR_COLOUR : MAP_BACKGROUND;
  }
  return table;
}();

}  // namespace

void keep_record_offsets(const std::string& base, std::vector<std::int32_t> offsets) {
  display.offsets = std::move(offsets);
  display.kept_for = base;
}

int draw_map(MapFrame frame, const std::string& base) {
  const bool kept = display.kept_for == base;  // for this drawing alone
  display.kept_for.clear();
  if (level_colours_on()) {
    draw_map_by_level(frame, base);
    return 1;
  }
  DatasetReader in;
  const std::string name = base + ".bin";
  if (!in.open(name, DatasetReader::Mode::graphics)) {
    throw host::Failure("Could no open '" + host::terminal_safe(name) + "' to read.\n\n");
  }
  fill_rect(MAP_BACKGROUND, 0, 0, screen_width, screen_height);
  // The header's offsets let the threads take the file in any order; without them (or
  // when the point file disagrees) it is drawn in order.
  if (!kept) read_record_offsets(base, display.offsets);
  const std::span<const std::uint8_t> bits =
      display.raster.draw_bits(in, frame, screen_width, screen_height, {}, display.offsets);
  // The lines' pixels over the background, a row at a time: the same screen as putting
  // them one by one; rows no line crosses keep the background.
  // The sizes and the row in locals: the byte stores could alias the globals.
  const int width = screen_width, height = screen_height;
  std::vector<std::uint8_t>& row_buffer = display.row;
  row_buffer.resize(static_cast<std::size_t>(width));
  std::uint8_t* const row = row_buffer.data();
  const std::uint8_t* const b = bits.data();
  bool drawn = false;
  for (int y = 0; y < height; ++y) {
    const std::size_t first = static_cast<std::size_t>(y) * width;
    int x = 0;
    bool any = false;
    if (first % 8 == 0) {
      // A row that starts on a byte: eight pixels a byte.
      const std::uint8_t* const m = b + first / 8;
      for (; x + 8 <= width; x += 8) {
        const std::uint8_t byte = m[x / 8];
        any |= byte != 0;
        std::memcpy(row + x, PIXELS[byte].data(), 8);
      }
    }
    for (; x < width; ++x) {
      const std::size_t i = first + x;
      const bool on = (b[i >> 3] >> (i & 7)) & 1;
      any |= on;
      row[x] = on ? CONTOUR_COLOUR : MAP_BACKGROUND;
    }
    if (!any) continue;
    kit::put_block(row, 0, width - 1, y, y);
    drawn = true;
  }
  if (drawn) kit::set_colour(CONTOUR_COLOUR);  // as the last line left it
  return 1;
}
