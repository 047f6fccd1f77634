// The zoom box: a rubber-band rectangle on the map, dragged by its upper-left quarter
// and stretched by its lower-right quarter, with a crosshair following the pointer.
#pragma once

#include <cstdint>

#include "dataset/map_frame.h"

// Edits the box in place (pixels) until the right button or Esc.
void zoom_box(MapFrame frame, std::int16_t& left, std::int16_t& top, std::int16_t& width,
              std::int16_t& height);
