#include "interchange/export_dataset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "cli/batch_run.h"
#include "cli/progress_line.h"
#include "cli/summary.h"
#include "dataset/dataset.h"
#include "host/failure.h"
#include "host/text_encoding.h"
#include "dataset/dataset_files.h"
#include "dataset/dataset_layout.h"
#include "dataset/site_sidecar.h"
#include "gis/feature_writer.h"
#include "gis/lon_lat_transform.h"

namespace {

// Not a position: the drivers would write the line without its geometry.
[[noreturn]] void not_a_position(PointFile& bin, int segment, int k) {
  throw host::Failure("Point file '" + host::terminal_safe(bin.name()) + "' is damaged: point " +
                          std::to_string(k + 1) + " of segment " + std::to_string(segment + 1) +
                          " is not a position.\n\n",
                      host::FailureScreen::as_is);
}

constexpr std::uint32_t EXPONENT = 0x7f800000;  // a float's exponent bits

// The n points of segment's record, the next in bin, as x = longitude, y = latitude:
// taken out of the reader's buffer a run at a time rather than a point at a time.
void read_points(PointFile& bin, int segment, int n, gis::XY* out) {
  DatasetReader& in = bin.reader();
  for (int k = 0; k < n;) {
    if (in.available() < POINT_BYTES) {
      // A point at the buffer's end, or past the file's (the reader says which).
      float lat = 0, lon = 0;
      bin.next_point(lat, lon);
      if (!std::isfinite(lat) || !std::isfinite(lon)) not_a_position(bin, segment, k);
      out[k++] = {lon, lat};
      continue;
    }
    const int run = std::min<int>(n - k, static_cast<int>(in.available() / POINT_BYTES));
    const std::uint8_t* p = in.data();
    // The whole run converted without a branch, so that the compiler works on several
    // points at once; a point that is no position (all exponent bits set: an infinity or
    // a NaN) is looked for only when the run has one.
    std::uint32_t not_finite = 0;
    for (int j = 0; j < run; ++j) {
      const float lat = load_f32le(p + j * POINT_BYTES + POINT_LAT);
      const float lon = load_f32le(p + j * POINT_BYTES + POINT_LON);
      not_finite |= static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(lat) & EXPONENT) ==
                                               EXPONENT) |
                    static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(lon) & EXPONENT) ==
                                               EXPONENT);
      out[k + j] = {lon, lat};
    }
    if (not_finite != 0) [[unlikely]] {
      for (int j = 0; j < run; ++j) {
        if (!std::isfinite(out[k + j].x) || !std::isfinite(out[k + j].y)) {
          not_a_position(bin, segment, k + j);
        }
      }
    }
    in.consume(static_cast<std::size_t>(run) * POINT_BYTES);
    k += run;
  }
}

}  // namespace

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
    if (n <= 0) return;
    const std::size_t at = points.size();
    points.resize(at + static_cast<std::size_t>(n));
    read_points(bin, i, n, points.data() + at);
    if (joined && at > 0 && points[at].x == points[at - 1].x && points[at].y == points[at - 1].y) {
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(at));
    }
  };
  // A tiled set's pieces of one line go out as the line, named by its first piece.
  int lines = 0;
  for (int i = 0; i < count; ++i) {
    cli::stop_if_interrupted();
    if (data.continues(static_cast<std::size_t>(i)) >= 0) continue;
    const DatasetSegment& s = data.segments()[static_cast<std::size_t>(i)];
    fields[0] = std::int64_t{i + 1};
    fields[1] = std::int64_t{s.z};
    if (data.continued_by(static_cast<std::size_t>(i)) < 0) {
      // A line of one record is read straight into the writer's own feature.
      PointFile& bin = files.of(s);
      const std::int16_t n = bin.record_at(s.h.offset, i);
      const std::span<gis::XY> line =
          out.next_points(static_cast<std::size_t>(std::max<std::int16_t>(n, 0)));
      read_points(bin, i, n, line.data());
      to_target.apply(line);
      out.add_filled(fields);
    } else {
      points.clear();
      read(i, false);
      for (std::int32_t next = data.continued_by(static_cast<std::size_t>(i)); next >= 0;
           next = data.continued_by(static_cast<std::size_t>(next)))
        read(next, true);
      to_target.apply(points);
      out.add(points, fields);
    }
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
