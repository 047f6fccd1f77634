// bench_map_view: the main map's own keys on a large dataset, in-process: draw_map of the
// whole view beside a wheel step in about a pointer (a new frame, then the same draw_map),
// the step back, and the map coloured by level.
//
//   make_dataset --out /tmp/big --points 10000000 --segment-points 2000
//   bench_map_view /tmp/big [--repeat N]
//
// Each time is the best of N runs (default 10), interleaved.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/view_history.h"
#include "dataset/dataset_files.h"
#include "mapdraw/level_colours.h"
#include "mapdraw/map_display.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "tools/bench/bench_measure.h"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "Usage: bench_map_view BASE [--repeat N]\n");
    return 2;
  }
  const std::string base = argv[1];
  int repeat = 10;
  if (argc >= 4 && !std::strcmp(argv[2], "--repeat")) repeat = std::max(1, std::atoi(argv[3]));

  platform::use_headless("idle 1000000\n");
  boot_video('X');
  load_system_palette();
  MapFrame whole;
  read_hdr(base, whole, screen_width, screen_height);
  project_frame(whole, screen_width, screen_height);
  MapFrame levels;
  read_atr(base, levels);

  double draw = 1e300, wheel = 1e300, back = 1e300, coloured = 1e300;
  draw_map(whole, base);  // the file into the page cache
  for (int i = 0; i < repeat; ++i) {
    draw = std::min(draw, ms([&] { draw_map(whole, base); }));
    MapFrame in;
    wheel = std::min(wheel, ms([&] {
                       in = wheel_frame(whole, whole, 200, 300, 1);
                       draw_map(in, base);
                     }));
    back = std::min(back, ms([&] { draw_map(whole, base); }));
    level_colours_start(levels.minz, levels.maxz);
    coloured = std::min(coloured, ms([&] { draw_map(whole, base); }));
    level_colours_stop();
  }
  std::printf("screen %dx%d, best of %d\n", screen_width, screen_height, repeat);
  std::printf("draw_map, whole view      %8.2f ms\n", draw);
  std::printf("wheel in about (200, 300) %8.2f ms   wheel/draw %.2f\n", wheel, wheel / draw);
  std::printf("Backspace (the view back) %8.2f ms\n", back);
  std::printf("colour by level, whole    %8.2f ms   coloured/draw %.2f\n", coloured,
              coloured / draw);
  return 0;
}
