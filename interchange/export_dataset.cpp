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
    // A tiled set's tiles share the source's sidecar: the first one speaks for all.
    const std::optional<SiteSidecar> sidecar = read_sidecar(data.part_base(0));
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
  // Appends segment i's points; a piece that goes on from the last point leaves it out.
  auto read = [&](int i, bool joined) {
    const DatasetSegment& s = data.segments()[static_cast<std::size_t>(i)];
    PointFile& bin = files.of(s);
    const std::int16_t n = bin.record_at(s.h.offset, i);
    for (int k = 0; k < n; ++k) {
      float lat = 0, lon = 0;
      bin.next_point(lat, lon);
      // Not a position: the drivers would write the line without its geometry.
      if (!std::isfinite(lat) || !std::isfinite(lon)) {
        throw host::Failure("Point file '" + host::terminal_safe(bin.name()) +
                                "' is damaged: point " + std::to_string(k + 1) + " of segment " +
                                std::to_string(i + 1) + " is not a position.\n\n",
                            host::FailureScreen::as_is);
      }
      const gis::XY p{lon, lat};
      if (k == 0 && joined && !points.empty() && points.back().x == p.x &&
          points.back().y == p.y)
        continue;
      points.push_back(p);
    }
  };
  // A tiled set's pieces of one line go out as the line, named by its first piece.
  int lines = 0;
  for (int i = 0; i < count; ++i) {
    cli::stop_if_interrupted();
    if (data.continues(static_cast<std::size_t>(i)) >= 0) continue;
    points.clear();
    read(i, false);
    for (std::int32_t next = data.continued_by(static_cast<std::size_t>(i)); next >= 0;
         next = data.continued_by(static_cast<std::size_t>(next)))
      read(next, true);
    to_target.apply(points);
    fields[0] = std::int64_t{i + 1};
    fields[1] = std::int64_t{data.segments()[static_cast<std::size_t>(i)].z};
    out.add(points, fields);
    ++lines;
    progress.update(static_cast<double>(i + 1) / count);
  }
  cli::stop_if_interrupted();
  out.commit();
  progress.done();
  // WGS 84 goes without saying; another CRS is named.
  const std::string in = to_target.identity() ? "" : ", in " + to_target.name();
  if (data.tiled()) {
    cli::Summary(o.quiet).print("%s: %d lines of %d segments in %d tiles written as %s%s.\n",
                                o.output.c_str(), lines, count, data.parts(),
                                gis::vector_format_for(o.output, o.format).c_str(), in.c_str());
  } else {
    cli::Summary(o.quiet).print("%s: %d segments written as %s%s.\n", o.output.c_str(), count,
                                gis::vector_format_for(o.output, o.format).c_str(), in.c_str());
  }
}
