#include "control/zoom_box.h"

#include "graphics/draw.h"
#include "graphics/pointer.h"
#include "graphics/scan_buffer.h"
#include "graphics/video.h"

namespace {

constexpr int ARM = 5;

// The band as drawn, so that it is erased with the place and size it was drawn with.
struct Band {
  int left, top, width, height;

  void draw() { draw_band(left, top, width, height, scan_buffer.data()); }
  void erase() const { erase_band(left, top, width, height, scan_buffer.data()); }
};

}  // namespace

int zoom_box(MapFrame, std::int16_t& left, std::int16_t& top, std::int16_t& width,
             std::int16_t& height) {
  pointer_yrange(0, screen_height - 1);
  pointer_xrange(0, screen_width - 1);

  if (width > screen_width) width = screen_width;
  if (left + width >= screen_width) left = static_cast<std::int16_t>(screen_width - width);
  if (height > screen_height) height = screen_height;
  if (top + height >= screen_height) top = static_cast<std::int16_t>(screen_height - height);

  int cx = left + width / 2, cy = top + height / 2;
  draw_crosshair(cx, cy, ARM, crosshair_buffer.data());
  int x = cx, y = cy;
  int hair_x = cx, hair_y = cy;

  Band band{left, top, width, height};
  band.draw();

  int released = 0;
  pointer_releases(0, released);
  pointer_place(top, left);

  for (;;) {
    int right = 0, pressed = 0;
    pointer_poll(right, pressed, y, x);
    follow_with_crosshair(hair_x, hair_y, x, y, ARM, crosshair_buffer.data());
    if (right) {
      erase_crosshair(hair_x, hair_y, ARM, crosshair_buffer.data());
      band.erase();
      return 1;
    }
    if (pressed) {
      erase_crosshair(hair_x, hair_y, ARM, crosshair_buffer.data());
      if (y <= cy && x <= cx) {
        pointer_place(top, left);
        band.erase();
        band = Band{left, top, width, height};
        band.draw();
        do {
          pointer_poll(right, pressed, y, x);
          top = static_cast<std::int16_t>(y);
          left = static_cast<std::int16_t>(x);
          if (left != band.left || top != band.top) {
            band.erase();
            if (left < 0) left = 0;
            if (top < 0) top = 0;
            if (left + width > screen_width - 1)
              left = static_cast<std::int16_t>(screen_width - width - 1);
            if (top + height > screen_height - 1)
              top = static_cast<std::int16_t>(screen_height - height - 1);
            band = Band{left, top, width, height};
            band.draw();
          }
        } while (pressed);
        cx = left + width / 2;
        cy = top + height / 2;
        draw_crosshair(x, y, ARM, crosshair_buffer.data());
      } else if (y > cy && x > cx) {
        pointer_place(top + height, left + width);
        band.erase();
        band = Band{left, top, width, height};
        band.draw();
        do {
          pointer_poll(right, pressed, y, x);
          height = static_cast<std::int16_t>(y - top);
          width = static_cast<std::int16_t>(x - left);
          if (width != band.width || height != band.height) {
            band.erase();
            if (width < 2) width = 2;
            if (height < 2) height = 2;
            if (left + width > screen_width - 1)
              width = static_cast<std::int16_t>(screen_width - left - 1);
            if (top + height > screen_height - 1)
              height = static_cast<std::int16_t>(screen_height - top - 1);
            band = Band{left, top, width, height};
            band.draw();
            cx = left + width / 2;
            cy = top + height / 2;
          }
        } while (pressed);
        draw_crosshair(x, y, ARM, crosshair_buffer.data());
      }
    }
    hair_x = x;
    hair_y = y;
  }
}
