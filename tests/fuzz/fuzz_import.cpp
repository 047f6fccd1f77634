// libFuzzer target: the import path end to end: the input as a GeoJSON file, read
// through OGR into the dataset writer, then the report's checks over what it wrote. A
// source the import refuses is a std::runtime_error (gis::Error among them) or a
// host::Failure; any other exception, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "dataset/dataset.h"
#include "host/failure.h"
#include "interchange/import_contours.h"
#include "report/report_options.h"
#include "report/report_run.h"
#include "report/report_view.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::folder() + "/in.geojson";
  const std::string base = fuzz::folder() + "/I";
  fuzz::write_file(source, data, size);
  std::error_code ec;
  for (const char* ext : {".hdr", ".atr", ".bin", ".json"}) std::filesystem::remove(base + ext, ec);
  ImportOptions o;
  o.source = source;
  o.outbase = base;
  o.quiet = true;
  o.overwrite = true;
  try {
    import_contours(o);
  } catch (const std::runtime_error&) {
    return 0;
  } catch (const host::Failure&) {
    return 0;
  }
  ReportOptions r;
  r.base = base;
  r.quiet = true;
  r.width = 320;
  r.height = 200;
  try {
    const Dataset d(base);
    check_dataset(r, d, make_view(r, d));
  } catch (const host::Failure&) {
  }
  return 0;
}
