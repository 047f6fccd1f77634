// libFuzzer target: the dataset readers, the walk by header and the map drawing on
// arbitrary files, packed as fuzz_files.h says (the options byte picks the drawing).
//
// A damaged file throws host::Failure, which the program's start-up or command loop
// would end with; an ending through platform::exit_program puts the backend's terminal
// back first, and this backend throws there instead. Either way one input's ending
// returns to the fuzzer and the next input runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "dataset/map_frame.h"
#include "dataset/record_offsets.h"
#include "mapdraw/map_raster.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "host/failure.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

struct ProgramEnded {};

class FuzzBackend final : public platform::Backend {
 public:
  bool has_mouse() override { return true; }
  int adapter_start() override { return 0; }
  bool mode_available(int) override { return true; }
  void mode_changed() override {}
  void input_step(bool) override { throw ProgramEnded{}; }  // drawing asks for no input
  void pointer_placed() override {}
  void restore() override { throw ProgramEnded{}; }
};

void walk_by_header(const std::string& base) {
  HeaderFile hdr;
  AttributeFile atr;
  PointFile pf;
  if (!hdr.open(base, DatasetReader::Mode::graphics) ||
      !atr.open(base, DatasetReader::Mode::graphics) || !pf.open(base)) {
    return;
  }
  const int n = pf.count();
  for (int i = 0; i < n && i < hdr.count(); ++i) {
    const SegmentHeader h = hdr.next();
    std::int32_t z = 0;
    if (!atr.next(z)) break;
    const int points = pf.record_at(h.offset, i);
    float lat = 0, lon = 0;
    for (int j = 0; j < points; ++j) pf.next_point(lat, lon);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);  // the failure messages of every input
  platform::set_backend(std::make_unique<FuzzBackend>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string base = fuzz::folder() + "/F";
  std::uint8_t options = 0;
  if (!fuzz::unpack_dataset(data, size, base, options)) return 0;

  kit::set_mode(19);  // the smallest screen: the same paths, less to clear
  screen_width = 320;
  screen_height = 200;
  try {
    MapFrame frame;
    read_hdr(base, frame, screen_width, screen_height);
    read_atr(base, frame);
    draw_map(frame, base);
    // A zoom around the middle, down to pixels far beyond the int32 range.
    MapFrame zoom = frame;
    const float f = static_cast<float>(1 << (options & 31));
    zoom.minlat = frame.midlat - frame.latrange / (2 * f);
    zoom.maxlat = frame.midlat + frame.latrange / (2 * f);
    zoom.minlon = frame.midlon - frame.lonrange / (2 * f);
    zoom.maxlon = frame.midlon + frame.lonrange / (2 * f);
    project_frame(zoom, screen_width, screen_height);
    // Tiny blocks and a few threads: every cut of a record head or point, in any order.
    DatasetReader in;
    if (in.open(base + ".bin", DatasetReader::Mode::graphics)) {
      std::vector<std::uint8_t> mask;
      const MapRasterOptions tiny{static_cast<std::size_t>(1 + (options >> 5) * 9), options & 1};
      MapRaster().draw(in, zoom, 320, 200, mask, tiny);
      // The same blocks claimed by the header's offsets: the same mask or the same failure.
      std::vector<std::int32_t> offsets;
      if (read_record_offsets(base, offsets)) {
        std::vector<std::uint8_t> claimed;
        MapRaster().draw(in, zoom, 320, 200, claimed, tiny, offsets);
        if (claimed != mask) std::abort();
      }
    }
    walk_by_header(base);
  } catch (const ProgramEnded&) {
  } catch (const host::Failure&) {
    // A damaged file: the program would end here with the reader's message.
  }
  return 0;
}
