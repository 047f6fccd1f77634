/*
 * Draws a dataset's map on the headless screen and counts the pixels by which snapshots differ
 * from it or from each other.
 */
#include "tests/support/map_snapshots.h"

#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"

MapFrame start_map(const std::string& base, bool draw) {
  platform::use_headless("");
  adapter_started = 0;
  boot_video('X');
  load_system_palette();
  MapFrame frame;
  read_hdr(base, frame, screen_width, screen_height);
  if (draw) draw_map(frame, base);
  return frame;
}

int differences_below_bar(const IndexedImage& shown) {
  const auto& fb = platform::screen().fb;
  int n = 0;
  for (int y = 16; y < shown.height; ++y) {
    // The framebuffer is indexed by the snapshot's width, so the two must be equally wide.
    for (int x = 0; x < shown.width; ++x) n += shown.at(x, y) != fb[y * shown.width + x];
  }
  return n;
}

int differences_below_bar(const IndexedImage& a, const IndexedImage& b) {
  // One more than the number of pixels, a count no comparison of equal sizes can reach: 307201 for
  // 640 x 480.
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int n = 0;
  for (int y = 16; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
  }
  return n;
}
