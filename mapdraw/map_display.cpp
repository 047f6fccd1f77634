// The contour map: the screen cleared to the background, then every segment of the point
// file as a polyline in the contour colour (nothing else on the map may use that colour).
#include "mapdraw/map_display.h"

#include <algorithm>
#include <vector>

#include "host/failure.h"
#include "dataset/dataset_reader.h"
#include "dataset/record_offsets.h"
#include "mapdraw/level_colours.h"
#include "mapdraw/map_raster.h"
#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "host/text_encoding.h"

namespace {

constexpr int MAP_BACKGROUND = 15;
constexpr int CONTOUR_COLOUR = 7;

// The raster's buffers, the mask, a row and the record offsets kept for the next redraw:
// no fresh pages to fault in each time.
struct Display {
  MapRaster raster;
  std::vector<std::uint8_t> mask, row;
  std::vector<std::int32_t> offsets;
} display;

}  // namespace

int draw_map(MapFrame frame, const std::string& base) {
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
  std::vector<std::uint8_t>& mask = display.mask;
  // The header's offsets let the threads take the file in any order; without them (or
  // when the point file disagrees) it is drawn in order.
  read_record_offsets(base, display.offsets);
  display.raster.draw(in, frame, screen_width, screen_height, mask, {}, display.offsets);
  // The lines' pixels over the background, a row at a time: the same screen as putting
  // them one by one.
  // The sizes and the row in locals: the byte stores could alias the globals.
  const int width = screen_width, height = screen_height;
  std::vector<std::uint8_t>& row_buffer = display.row;
  row_buffer.resize(static_cast<std::size_t>(width));
  std::uint8_t* const row = row_buffer.data();
  bool drawn = false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* m = mask.data() + static_cast<std::size_t>(y) * width;
    if (std::find(m, m + width, 1) == m + width) continue;
    for (int x = 0; x < width; ++x) row[x] = m[x] ? CONTOUR_COLOUR : MAP_BACKGROUND;
    kit::put_block(row, 0, width - 1, y, y);
    drawn = true;
  }
  if (drawn) kit::set_colour(CONTOUR_COLOUR);  // as the last line left it
  return 1;
}
