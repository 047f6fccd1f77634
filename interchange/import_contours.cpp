#include "interchange/import_contours.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "cli/progress_line.h"
#include "cli/summary.h"
#include "dataset/dataset_files.h"
#include "dataset/dataset_name.h"
#include "dataset/dataset_writer.h"
#include "dataset/site_sidecar.h"
#include "gis/data_outline.h"
#include "interchange/import_text.h"
#include "interchange/import_tiles.h"

namespace {

void refuse_existing(const std::string& base, bool overwrite) {
  if (overwrite) return;
  for (const char* ext : {".hdr", ".atr", ".bin"}) {
    std::error_code ec;
    if (std::filesystem::exists(base + ext, ec)) {
      throw std::runtime_error("dataset '" + base + "' already exists (" + base + ext +
                               "): give --overwrite to replace it");
    }
  }
}

// Counts of what the source makes, kept on after the dataset's limits are passed.
struct Tally {
  std::int64_t segments = 0, points = 0, point_file = COUNT_BYTES;
  std::int64_t rounded = 0;
  std::array<bool, SUGGESTED_SCALES.size()> whole_at{};
  std::int32_t zmin = 0, zmax = 0;
  // What storing the coordinates as floats did: the largest move of a point, in metres, and
  // the vertices that became equal to the one before them.
  std::int64_t vertices = 0, merged = 0;
  double moved_max = 0;
};

// Metres per degree of latitude on the mean Earth sphere (radius 6371008.8 m).
constexpr double METRES_PER_DEGREE = 6371008.8 * 3.14159265358979323846 / 180;

void tally_rounding(const std::vector<gis::XY>& source, const std::vector<DatasetPoint>& stored,
                    Tally& t) {
  for (std::size_t i = 0; i < source.size(); ++i) {
    const double lat = source[i].y, lon = source[i].x;
    const double north = (stored[i].lat - lat) * METRES_PER_DEGREE;
    const double east =
        (stored[i].lon - lon) * METRES_PER_DEGREE * std::cos(lat * (3.14159265358979323846 / 180));
    t.moved_max = std::max(t.moved_max, std::hypot(north, east));
    if (i > 0 && stored[i].lat == stored[i - 1].lat && stored[i].lon == stored[i - 1].lon &&
        (source[i].y != source[i - 1].y || source[i].x != source[i - 1].x)) {
      ++t.merged;
    }
  }
  t.vertices += static_cast<std::int64_t>(source.size());
}

// What the three files cannot say: the source's CRS (so an export can go back to it) and
// the Z scale (so a grid can come out in the source's units).
// "source_fid": the source feature of each segment, in the segments' order (the report
// names it beside a finding). "outline": where the data are, as rings of [lon, lat];
// "outline_cell": the raster's pixel in degrees of latitude, about.
SiteSidecar sidecar_of(const ImportOptions& o, const gis::LineSource& source,
                       const std::vector<std::int64_t>& fids,
                       const std::optional<gis::DataOutline>& outline) {
  SiteSidecar s = source_sidecar(o, source);
  JsonValue::Array ids;
  ids.reserve(fids.size());
  for (const std::int64_t f : fids) ids.emplace_back(static_cast<double>(f));
  s.json().set("source_fid", std::move(ids));
  if (outline) {
    JsonValue::Array rings;
    for (const auto& ring : outline->rings) {
      JsonValue::Array pts;
      for (const gis::XY& p : ring) pts.push_back(JsonValue::Array{p.x, p.y});
      rings.push_back(std::move(pts));
    }
    s.json().set("outline", std::move(rings));
    s.set_number("outline_cell", outline->cell);
  }
  return s;
}

}  // namespace

void import_contours(const ImportOptions& o) {
  if (o.tiles) {
    import_tiled_set(o);
    return;
  }
  // The one name rule: what the import writes, every program opens.
  const std::string base = without_dataset_extension(o.outbase);
  if (const std::string fault = base_name_fault(base); !fault.empty()) {
    throw std::runtime_error(fault);
  }
  refuse_existing(base, o.overwrite);
  // Held from here to the commit: a second import into the same dataset is refused.
  DatasetWriter writer(base, o.overwrite);
  gis::LineSource source(o.source, o.lines);
  std::optional<gis::DataOutline> outline;
  if (!o.outline.empty()) outline = gis::read_data_outline(o.outline);
  std::vector<std::int64_t> source_fids;
  const cli::Summary summary(o.quiet);
  if (o.lines.layer.empty() && source.layer_count() > 1) {
    summary.print("Layer '%s' taken, of %d (name another after SOURCE to take it).\n",
                  source.layer_name().c_str(), source.layer_count());
  }
  cli::ProgressLine progress_line(o.quiet);
  const cli::Progress progress = progress_line.progress();
  const std::int64_t features = progress_line.shown() ? source.feature_count() : -1;
  Tally t;
  t.whole_at.fill(true);
  bool over = false;
  gis::SourceLine line;
  std::vector<DatasetPoint> points;
  while (source.next(line)) {
    progress.stop_if_cancelled();
    const std::int32_t zi = stored_level(line, o.z_scale, t.rounded, t.whole_at);
    if (t.segments == 0 || zi < t.zmin) t.zmin = zi;
    if (t.segments == 0 || zi > t.zmax) t.zmax = zi;

    points.resize(line.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      points[i] = {static_cast<float>(line.points[i].y), static_cast<float>(line.points[i].x)};
    }
    tally_rounding(line.points, points, t);
    // Pieces of at most MAX_POINTS, each starting on the last point of the one before.
    const auto n = static_cast<std::int64_t>(points.size());
    for (std::int64_t start = 0;;) {
      const std::int64_t count = std::min(n - start, DatasetWriter::MAX_POINTS);
      if (!over && writer.fits(count)) {
        writer.add(zi, std::span(points).subspan(static_cast<std::size_t>(start),
                                                 static_cast<std::size_t>(count)));
        source_fids.push_back(line.fid);
      } else {
        over = true;
      }
      ++t.segments;
      t.points += count;
      t.point_file += record_size(count);
      if (start + count >= n) break;
      start += count - 1;
    }
    if (features > 0) {
      progress(static_cast<double>(source.features_read()) / static_cast<double>(features));
    }
    if (over && !o.one_dataset) break;
  }
  progress_line.done();
  if (!source.unreadable().empty()) {
    std::string fids;
    for (const std::int64_t f : source.unreadable())
      fids += (fids.empty() ? "" : ", ") + std::to_string(f);
    std::int64_t n = 0;
    for (const auto& [reason, k] : source.skipped()) {
      if (reason == "unreadable") n = k;
    }
    std::fprintf(stderr, "isocheck-import: warning: %s unreadable %s left out (FID %s%s)%s%s\n",
                 thousands(n).c_str(), n == 1 ? "feature" : "features", fids.c_str(),
                 n > static_cast<std::int64_t>(source.unreadable().size()) ? ", ..." : "",
                 source.unreadable_message().empty() ? "" : ": ",
                 source.unreadable_message().c_str());
  }
  if (over && !o.one_dataset) {
    summary.print("The lines make more than a dataset holds: writing the tiled set %s/.\n",
                  base.c_str());
    import_tiled_set(o);
    return;
  }
  if (t.segments == 0) {
    throw std::runtime_error("layer '" + source.layer_name() + "' of '" + o.source +
                             "' holds no lines (" + skipped_text(source) + ")");
  }
  if (over) {
    throw std::runtime_error(
        "the lines make " + thousands(t.segments) + " segments of " + thousands(t.points) +
        " points, a point file of " + thousands(t.point_file) + " bytes; a dataset holds at most " +
        thousands(DatasetWriter::MAX_SEGMENTS) + " segments and " +
        thousands(DatasetWriter::MAX_POINT_FILE) +
        " bytes: take fewer lines with --where or --spat, or thin them with --simplify TOL");
  }
  warn_of_rounded_levels(o.z_scale, t.rounded, t.whole_at);
  progress.stop_if_cancelled();
  const std::string sidecar = sidecar_path(base);
  write_sidecar_file(writer.side_file(std::filesystem::path(sidecar).filename().string()).string(),
                     sidecar, sidecar_of(o, source, source_fids, outline));
  writer.commit();
  if (!summary.shown()) return;
  MapFrame frame;
  const std::int32_t interval = read_atr(base, frame);
  summary.print("%s: %s segments, %s points, Z %" PRId32 " to %" PRId32
                ", contour interval %s (Z from %s), %s.\n",
                base.c_str(), thousands(t.segments).c_str(), thousands(t.points).c_str(), t.zmin,
                t.zmax, interval == NO_INTERVAL ? "none (one Z only)" : thousands(interval).c_str(),
                source.z_origin().c_str(), skipped_text(source).c_str());
  summary.print(
      "Points stored as 32-bit floats: moved by at most %.3f m; %s of %s vertices merged "
      "with the one before.\n",
      t.moved_max, thousands(t.merged).c_str(), thousands(t.vertices).c_str());
}
