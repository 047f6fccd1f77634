// The contour map: the screen cleared to the background, then every segment of the point
// file as a polyline in the contour colour (nothing else on the map may use that colour).
#include "dataset/map_display.h"

#include <vector>

#include "dataset/dataset_reader.h"
#include "dataset/map_raster.h"
#include "graphics/draw.h"
#include "graphics/video.h"

namespace {

constexpr int MAP_BACKGROUND = 15;
constexpr int CONTOUR_COLOUR = 7;

}  // namespace

int draw_map(MapFrame frame, const std::string& base) {
  DatasetReader in;
  const std::string name = base + ".bin";
  if (!in.open(name, DatasetReader::Mode::graphics)) {
    fail_in_text_mode("Could no open '%s' to read.\n\n", name.c_str());
  }
  fill_rect(MAP_BACKGROUND, 0, 0, screen_width, screen_height);
  std::vector<std::uint8_t> mask;
  raster_point_file(in, frame, screen_width, screen_height, mask);
  const std::uint8_t* m = mask.data();
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x, ++m) {
      if (*m) put_pixel(x, y, CONTOUR_COLOUR);
    }
  }
  return 1;
}
