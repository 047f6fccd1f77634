// A single-band Float32 GeoTIFF written row by row: size, geotransform (GDAL's six
// numbers: x of the left edge, x step, row rotation, y of the top edge, column rotation,
// y step, negative for north-up), nodata value and CRS. Staged in the target folder; the
// file appears, whole, only at commit().
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace host {
class StagedOutput;
}

namespace gis {

struct RasterLayout {
  int width = 0, height = 0;  // cells
  std::array<double, 6> geotransform{};
  double nodata = -9999.0;
  std::string srs = "EPSG:4326";  // anything OGRSpatialReference::SetFromUserInput takes
  std::string unit;               // the values' unit ("metre"), "" when not known
  bool overwrite = false;         // replace an existing output (else it is an error)
  std::vector<std::string> also;  // names of other files of the output, in its folder,
                                  // written by the caller into staged()
};

class RasterWriter {
 public:
  // Throws gis::Error (an existing output without overwrite, a bad size or CRS, GDAL
  // refusing the file).
  RasterWriter(const std::string& output, const RasterLayout& layout);
  ~RasterWriter();  // without commit(), nothing of the output is left behind
  RasterWriter(const RasterWriter&) = delete;
  RasterWriter& operator=(const RasterWriter&) = delete;

  // Rows first_row .. first_row + values.size() / width - 1, top row first, each of
  // width values.
  void write_rows(int first_row, std::span<const float> values);

  // Closes the file and checks it (the driver's close status, every block read back).
  // It then waits in staged() for commit() or host::commit_together, which may carry
  // other files of the same output (staged().path(name)). Throws gis::Error.
  void close();
  host::StagedOutput& staged();
  // close() when not yet done, then moves the file into place. Throws gis::Error
  // (host::Interrupted when a signal came before the commit was complete).
  void commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gis
