#include "control/zoom_box.h"

#include <cstdio>

#include "graphics/draw.h"
#include "graphics/pointer.h"
#include "graphics/scan_buffer.h"
#include "graphics/video.h"
#include "input/readout.h"
#include "platform/status_strip.h"

namespace {

constexpr int ARM = 5;
constexpr int MIN_SIDE = 2;  // pixels: stretching never makes the box narrower or lower

// The band as drawn, so that it is erased with the place and size it was drawn with.
struct Band {
  int left, top, width, height;

  void draw() { draw_band(left, top, width, height, scan_buffer.data()); }
  void erase() const { erase_band(left, top, width, height, scan_buffer.data()); }
  bool operator==(const Band&) const = default;
};

// The corner the pointer holds: the upper-left one moves the box, the lower-right one
// stretches it.
enum class Corner { upper_left, lower_right };

// The band that the pointer at (x, y) asks for while it holds the corner.
Band asked(Band b, Corner corner, int x, int y) {
  if (corner == Corner::upper_left) {
    b.left = x;
    b.top = y;
  } else {
    b.width = x - b.left;
    b.height = y - b.top;
  }
  return b;
}

// The band kept inside the screen: a moved one keeps its size, a stretched one its place.
Band clamped(Band b, Corner corner) {
  const int right_limit = screen_width - 1, bottom_limit = screen_height - 1;
  if (corner == Corner::upper_left) {
    if (b.left < 0) b.left = 0;
    if (b.top < 0) b.top = 0;
    if (b.left + b.width > right_limit) b.left = right_limit - b.width;
    if (b.top + b.height > bottom_limit) b.top = bottom_limit - b.height;
  } else {
    if (b.width < MIN_SIDE) b.width = MIN_SIDE;
    if (b.height < MIN_SIDE) b.height = MIN_SIDE;
    if (b.left + b.width > right_limit) b.width = right_limit - b.left;
    if (b.top + b.height > bottom_limit) b.height = bottom_limit - b.top;
  }
  return b;
}

// Redraws the band at every poll that asks for another one, until the button is up;
// y, x are left at the last poll's position.
void drag(Band& band, Corner corner, int& y, int& x) {
  int right = 0, pressed = 0;
  do {
    pointer_poll(right, pressed, y, x);
    const Band wanted = asked(band, corner, x, y);
    if (wanted != band) {
      band.erase();
      band = clamped(wanted, corner);
      band.draw();
    }
  } while (pressed);
}

// The strip while the box is edited: its corners.
platform::StatusText describe_box(const MapFrame& frame, const Band& b) {
  platform::StatusText t;
  t.where = "box from lat " + latitude_readout(frame_lat(frame, b.top)) + "  lon " +
            longitude_readout(frame_lon(frame, b.left)) + " to lat " +
            latitude_readout(frame_lat(frame, b.top + b.height)) + "  lon " +
            longitude_readout(frame_lon(frame, b.left + b.width));
  t.hint = "hold left: upper-left quarter moves, lower-right stretches   right/Esc: zoom to it";
  t.help = {"left held   in the box's upper-left quarter moves it,",
            "            in its lower-right quarter stretches it", "Enter       moves it one step",
            "right/Esc   makes the box the new view"};
  return t;
}

}  // namespace

void zoom_box(MapFrame frame, std::int16_t& left, std::int16_t& top, std::int16_t& width,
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
  const platform::StatusView view([&](int, int) { return describe_box(frame, band); });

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
      return;
    }
    if (pressed) {
      erase_crosshair(hair_x, hair_y, ARM, crosshair_buffer.data());
      const bool upper_left = y <= cy && x <= cx;
      if (upper_left || (y > cy && x > cx)) {
        const Corner corner = upper_left ? Corner::upper_left : Corner::lower_right;
        if (upper_left) {
          pointer_place(top, left);
        } else {
          pointer_place(top + height, left + width);
        }
        band.erase();
        band = Band{left, top, width, height};
        band.draw();
        drag(band, corner, y, x);
        left = static_cast<std::int16_t>(band.left);
        top = static_cast<std::int16_t>(band.top);
        width = static_cast<std::int16_t>(band.width);
        height = static_cast<std::int16_t>(band.height);
        cx = left + width / 2;
        cy = top + height / 2;
        draw_crosshair(x, y, ARM, crosshair_buffer.data());
      }
    }
    hair_x = x;
    hair_y = y;
  }
}
