#include "interchange/export_dataset.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "cli/batch_run.h"
#include "cli/progress_line.h"
#include "cli/summary.h"
#include "dataset/dataset.h"
#include "host/failure.h"
#include "host/text_encoding.h"
#include "dataset/dataset_files.h"
#include "dataset/site_sidecar.h"
#include "gis/feature_writer.h"
#include "gis/lon_lat_transform.h"

void export_dataset(const ExportOptions& o) {
  // Every file checked before the output is started.
  const Dataset data(o.base);
  DatasetPoints files(data);
  // Back to where the lines came from, unless another CRS is asked for.
  std::string srs = o.t_srs;
  if (srs.empty()) {
    const std::optional<SiteSidecar> sidecar = read_sidecar(o.base);
    if (sidecar && !sidecar->crs().empty()) srs = sidecar->crs();
  }
  if (srs.empty()) srs = "EPSG:4326";
  const gis::LonLatTransform to_target(srs);

  gis::FeatureWriter out(
      o.output, {.format = o.format,
                 .layer = o.layer,
                 .geometry = gis::GeometryKind::line,
                 .fields = {{"segment", gis::FieldType::integer}, {"z", gis::FieldType::integer}},
                 .srs = srs,
                 .overwrite = o.overwrite,
                 .keep_order = true,
                 .size_hint = data.point_bytes()});
  cli::ProgressLine progress(o.quiet);
  std::vector<gis::XY> points;
  std::vector<gis::FieldValue> fields(2);
  const int count = static_cast<int>(data.segments().size());
  for (int i = 0; i < count; ++i) {
    cli::stop_if_interrupted();
    const DatasetSegment& s = data.segments()[static_cast<std::size_t>(i)];
    const std::int32_t z = s.z;
    PointFile& bin = files.of(s);
    const std::int16_t n = bin.record_at(s.h.offset, i);
    points.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (std::size_t k = 0; k < points.size(); ++k) {
      float lat = 0, lon = 0;
      bin.next_point(lat, lon);
      // Not a position: the drivers would write the line without its geometry.
      if (!std::isfinite(lat) || !std::isfinite(lon)) {
        throw host::Failure("Point file '" + host::terminal_safe(bin.name()) +
                                "' is damaged: point " + std::to_string(k + 1) + " of segment " +
                                std::to_string(i + 1) + " is not a position.\n\n",
                            host::FailureScreen::as_is);
      }
      points[k] = {lon, lat};
    }
    to_target.apply(points);
    fields[0] = std::int64_t{i + 1};
    fields[1] = std::int64_t{z};
    out.add(points, fields);
    progress.update(static_cast<double>(i + 1) / count);
  }
  cli::stop_if_interrupted();
  out.commit();
  progress.done();
  // WGS 84 goes without saying; another CRS is named.
  const std::string in = to_target.identity() ? "" : ", in " + to_target.name();
  cli::Summary(o.quiet).print("%s: %d segments written as %s%s.\n", o.output.c_str(), count,
                               gis::vector_format_for(o.output, o.format).c_str(), in.c_str());
}
