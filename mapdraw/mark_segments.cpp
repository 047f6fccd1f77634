#include "mapdraw/mark_segments.h"

#include <cstdint>

#include "host/failure.h"
#include "dataset/dataset_files.h"
#include "graphics/draw.h"
#include "graphics/video.h"
#include "host/text_encoding.h"

namespace {

constexpr int SEGMENT_COLOUR = 5;
constexpr int END_MARK_COLOUR = 4;

}  // namespace

int mark_segments(MapFrame frame, const std::string& base) {
  PointFile points;
  if (!points.open(base))
    throw host::Failure("Could no open '" + host::terminal_safe(base + ".bin") + "' to read.\n\n");
  const std::int16_t segments = points.count();
  for (int i = 0; i < segments; ++i) {
    const std::int16_t n = points.next_record();
    // The polyline as the map draws it: a point without a position is left out and
    // breaks the line there. The ends are the record's first and last points.
    bool first_placed = false, have_prev = false;
    std::int32_t first_x = 0, first_y = 0, x = 0, y = 0;
    for (int j = 0; j < n; ++j) {
      const std::int32_t prev_x = x, prev_y = y;
      float lat = 0, lon = 0;
      points.next_point(lat, lon);
      const bool placed = frame_pixel(frame, lat, lon, x, y);
      if (j == 0) {
        first_placed = placed;
        first_x = x;
        first_y = y;
      } else if (placed && have_prev) {
        draw_line(x, y, prev_x, prev_y, SEGMENT_COLOUR);
      }
      have_prev = placed;
    }
    if (n >= 1) {
      if (first_placed) put_pixel(first_x, first_y, END_MARK_COLOUR);
      if (have_prev) put_pixel(x, y, END_MARK_COLOUR);
    }
  }
  return 1;
}
