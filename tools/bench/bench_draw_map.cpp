// bench_draw_map: draw_map on a dataset at the whole-dataset view and at a deep zoom,
// beside a plain sequential read of the same point file, with the ratio draw / read.
//
//   make_dataset --out /tmp/big --points 10000000 --segment-points 2000
//   bench_draw_map /tmp/big [--video X] [--repeat N] [--zoom F] [--snap FILE]
//
// The file is read once first so that it comes from the page cache; each time is the
// best of N runs (default 20).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "dataset/map_frame.h"
#include "mapdraw/mask_painter.h"
#include "dataset/point_blocks.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/snapshot.h"
#include "tools/bench/bench_measure.h"

namespace {

// Reads the whole file through a 1 MiB buffer; returns a checksum so nothing is skipped.
unsigned read_file(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "bench_draw_map: cannot open '%s'\n", name.c_str());
    std::exit(1);
  }
  static std::vector<unsigned char> buffer(1 << 20);
  unsigned sum = 0;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) {
    sum += buffer[0] + buffer[n - 1];
  }
  std::fclose(f);
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "Usage: bench_draw_map BASE [--video X] [--repeat N] [--zoom F] [--snap FILE]\n");
    return 2;
  }
  const std::string base = argv[1];
  char video = 'X';
  int repeat = 20;
  double zoom = 100;  // the deep view shows 1/zoom of each extent
  const char* snap = nullptr;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--video")) video = argv[i + 1][0];
    if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--zoom")) zoom = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--snap")) snap = argv[i + 1];
  }

  platform::use_headless("idle 1000000\n");
  boot_video(video);
  load_system_palette();
  MapFrame whole;
  read_hdr(base, whole, screen_width, screen_height);
  MapFrame deep = whole;
  const float dlat = static_cast<float>((whole.maxlat - whole.minlat) / (2 * zoom));
  const float dlon = static_cast<float>((whole.maxlon - whole.minlon) / (2 * zoom));
  deep.minlat = whole.midlat - dlat;
  deep.maxlat = whole.midlat + dlat;
  deep.minlon = whole.midlon - dlon;
  deep.maxlon = whole.midlon + dlon;
  project_frame(deep, screen_width, screen_height);

  const std::string bin = base + ".bin";
  read_file(bin);  // into the page cache
  // Interleaved, so that a change in the machine's load touches all three alike.
  double read = 1e300, draw_whole = 1e300, draw_deep = 1e300, snapped = 1e300;
  for (int i = 0; i < repeat; ++i) {
    read = std::min(read, ms([&] { read_file(bin); }));
    draw_whole = std::min(draw_whole, ms([&] { draw_map(whole, base); }));
    if (snap) {
      bool ok = true;
      std::string error;
      snapped = std::min(snapped, ms([&] { ok = platform::write_snapshot(snap, error); }));
      if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    }
    draw_deep = std::min(draw_deep, ms([&] { draw_map(deep, base); }));
  }

  std::ifstream size_of(bin, std::ios::binary | std::ios::ate);
  std::printf("point file %s: %.1f MB, screen %dx%d\n", bin.c_str(),
              static_cast<double>(size_of.tellg()) / 1e6, screen_width, screen_height);
  std::printf("read            %8.2f ms\n", read);
  std::printf("draw whole view %8.2f ms   draw/read %.2f\n", draw_whole, draw_whole / read);
  std::printf("draw zoom 1/%-4g%8.2f ms   draw/read %.2f\n", zoom, draw_deep, draw_deep / read);
  if (snap) std::printf("snapshot        %8.2f ms   (whole view, %s)\n", snapped, snap);
  std::printf("peak memory     %8ld kB   (before the painter alone)\n", peak_kb());
  // The painter alone, one thread through each path, over the whole file parsed into
  // blocks in memory beforehand.
  DatasetReader in;
  in.open(bin, DatasetReader::Mode::graphics);
  constexpr std::size_t BLOCK = 256 << 10;
  BlockParser parser(in, BLOCK);
  std::vector<PointBlock> blocks(static_cast<std::size_t>(parser.blocks()));
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    blocks[k].bytes = std::make_unique<std::uint8_t[]>(BlockParser::FRONT + BLOCK);
    const std::size_t got = in.read_into(blocks[k].bytes.get() + BlockParser::FRONT, BLOCK);
    parser.parse(blocks[k], static_cast<std::int64_t>(k), got,
                 got < BLOCK && k + 1 < blocks.size());
  }
  std::vector<std::uint8_t> bits(MaskPainter::mask_bytes(screen_width, screen_height));
  const struct {
    const char* name;
    PaintPath path;
  } paths[] = {{"walk", PaintPath::walk}, {"sse2", PaintPath::sse2}, {"avx2", PaintPath::avx2}};
  for (const auto& [name, path] : paths) {
    double times[2] = {1e300, 1e300};
    for (int i = 0; i < std::max(1, repeat / 4); ++i) {
      for (int view = 0; view < 2; ++view) {
        const MaskPainter painter(view ? deep : whole, screen_width, screen_height, bits.data(),
                                  path);
        times[view] = std::min(times[view], ms([&] {
                                 for (const PointBlock& b : blocks) painter.paint(b);
                               }));
      }
    }
    std::printf("painter, %s   %8.2f ms whole, %8.2f ms zoom (one thread)\n", name, times[0],
                times[1]);
  }
  return 0;
}
