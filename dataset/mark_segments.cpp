/*
 * Draws each record of a point file through a frame, straight to the screen, as a chain of lines
 * with its two end points marked. Records and points come strictly in file order: the points taken
 * by next_point belong to the record begun by the last next_record.
 */
#include "dataset/mark_segments.h"

#include <cstdint>

#include "dataset/dataset_files.h"
#include "graphics/draw.h"
#include "graphics/video.h"
#include "platform/text_encoding.h"

namespace {

constexpr int SEGMENT_COLOUR = 5;
constexpr int END_MARK_COLOUR = 4;

}  // namespace

int mark_segments(MapFrame frame, const std::string& base) {
  PointFile points;
  if (!points.open(base))
    fail_in_text_mode("Could no open '%s' to read.\n\n",
                      platform::terminal_safe(base + ".bin").c_str());
  const std::int16_t segments = points.count();
  for (int i = 0; i < segments; ++i) {
    const std::int16_t n = points.next_record();
    int first_x = 0, first_y = 0, x = 0, y = 0;
    for (int j = 0; j < n; ++j) {
      const int prev_x = x, prev_y = y;
      float lat = 0, lon = 0;
      points.next_point(lat, lon);
      x = frame_column(frame, lon);
      y = frame_row(frame, lat);
      if (j == 0) {
        first_x = x;
        first_y = y;
      } else {
        draw_line(x, y, prev_x, prev_y, SEGMENT_COLOUR);
      }
    }
    // The marks follow the record's own lines, which therefore cannot cover them. A record of one
    // point gets both marks on the same pixel.
    if (n >= 1) {
      put_pixel(first_x, first_y, END_MARK_COLOUR);
      put_pixel(x, y, END_MARK_COLOUR);
    }
  }
  return 1;
}
