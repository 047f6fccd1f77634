// libFuzzer target: the report's checks (profiles, overshoots, level jumps, open ends,
// crossing contours) over an arbitrary dataset, packed as fuzz_files.h says; the options
// byte picks the view's size, the flexibility and a box around part of the dataset. A
// damaged dataset is a host::Failure; anything else thrown, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/dataset.h"
#include "host/failure.h"
#include "report/report_options.h"
#include "report/report_run.h"
#include "report/report_view.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string base = fuzz::folder() + "/R";
  std::uint8_t options = 0;
  if (!fuzz::unpack_dataset(data, size, base, options)) return 0;
  ReportOptions o;
  o.base = base;
  o.quiet = true;
  // Small views keep an input quick; the shapes of the checks stay the same.
  static constexpr int SIZES[4][2] = {{320, 200}, {640, 200}, {640, 350}, {640, 480}};
  o.width = SIZES[options & 3][0];
  o.height = SIZES[options & 3][1];
  o.flex = static_cast<float>((options >> 2) & 7) / 7.0f;
  o.every = 4 + ((options >> 5) & 3) * 8;  // a profile every few rows: quick inputs
  try {
    const Dataset d(base);
    if (options & 0x80) {
      const DatasetExtent& e = d.extent();
      o.have_box = true;
      o.box[0] = e.minlat;
      o.box[1] = e.minlon;
      o.box[2] = e.minlat + (e.maxlat - e.minlat) / 3;
      o.box[3] = e.minlon + (e.maxlon - e.minlon) / 3;
    }
    const ReportView view = make_view(o, d);
    check_dataset(o, d, view);
  } catch (const host::Failure&) {
  }
  return 0;
}
