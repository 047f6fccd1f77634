#include "report/open_ends.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <unordered_map>

#include "dataset/dataset_files.h"
#include "dataset/dataset_layout.h"
#include "dataset/dataset_open.h"
#include "host/saturating_cast.h"

namespace {

struct End {
  double lat, lon;
  float z;
  std::int32_t segment;
};

// Ends in pixels of the view, hashed by Z and by cell, so each end meets only its
// neighbours: a cell is at least the join distance.
class EndGrid {
 public:
  EndGrid(const std::vector<End>& ends, const ReportView& view, double cell)
      : ends_(ends), lat_px_(view.lat_per_pixel), lon_px_(view.lon_per_pixel), cell_(cell) {
    for (std::size_t i = 0; i < ends.size(); ++i) cells_[key(ends[i], 0, 0)].push_back(i);
  }

  // Pixels to the nearest end of another segment with the same Z in the cells around;
  // infinity when there is none.
  double nearest(const End& e) const {
    double best = std::numeric_limits<double>::infinity();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const auto it = cells_.find(key(e, dy, dx));
        if (it == cells_.end()) continue;
        for (std::size_t i : it->second) {
          const End& o = ends_[i];
          if (o.segment == e.segment || o.z != e.z) continue;
          best = std::min(best, std::hypot((o.lat - e.lat) / lat_px_, (o.lon - e.lon) / lon_px_));
        }
      }
    }
    return best;
  }

 private:
  std::uint64_t key(const End& e, int dy, int dx) const {
    // Saturated: a view of almost no extent makes the cell number too large to convert.
    const auto cy = saturating_cast<std::int32_t>(std::floor(e.lat / lat_px_ / cell_)) +
                    static_cast<std::int64_t>(dy);
    const auto cx = saturating_cast<std::int32_t>(std::floor(e.lon / lon_px_ / cell_)) +
                    static_cast<std::int64_t>(dx);
    const std::uint64_t h = std::hash<float>{}(e.z);
    return (h * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full) ^
           static_cast<std::uint64_t>(cx);
  }

  const std::vector<End>& ends_;
  double lat_px_, lon_px_, cell_;  // degrees per pixel; pixels per cell
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

bool on_edge(const End& e, const DatasetExtent& box, const ReportView& view, double pixels) {
  const double lat = pixels * view.lat_per_pixel, lon = pixels * view.lon_per_pixel;
  return std::fabs(e.lat - box.minlat) <= lat || std::fabs(e.lat - box.maxlat) <= lat ||
         std::fabs(e.lon - box.minlon) <= lon || std::fabs(e.lon - box.maxlon) <= lon;
}

}  // namespace

void find_open_ends(const Dataset& data, const ReportView& view, const EndTolerances& tol,
                    std::vector<Finding>& out) {
  const DatasetExtent& dataset_box = data.extent();
  std::vector<End> ends;
  int j = 0;  // the segment, numbered through every part
  for (int part = 0; part < data.parts(); ++part) {
    PointFile points;
    data.open_points(points, part);
    const int count = points.count();
    DatasetReader& in = points.reader();
    for (int k = 0; k < count; ++k, ++j) {
      const std::int16_t n = points.next_record();
      const std::int32_t z = data.segments()[static_cast<std::size_t>(j)].z;
      if (n <= 0) continue;
      float lat0 = 0, lon0 = 0, lat1 = 0, lon1 = 0;
      points.next_point(lat0, lon0);
      lat1 = lat0;
      lon1 = lon0;
      if (n > 1) {
        // Read past rather than sought past: the records follow each other, and a seek
        // would start the buffer small again each time. next_record checked that the
        // whole record lies inside the file.
        for (std::size_t skip = POINT_BYTES * static_cast<std::size_t>(n - 2); skip > 0;) {
          const std::size_t step = std::min(skip, DatasetReader::MIN_WANT);
          in.want(step);
          in.consume(step);
          skip -= step;
        }
        points.next_point(lat1, lon1);
      }
      if (lat0 == lat1 && lon0 == lon1) continue;
      ends.push_back({lat0, lon0, static_cast<float>(z), j});
      ends.push_back({lat1, lon1, static_cast<float>(z), j});
    }
  }
  // Most ends are where a contour was cut into segments: another segment of its Z ends on
  // the very same point, and the end is joined whatever else lies near.
  std::vector<bool> met(ends.size(), false);
  if (tol.join >= 0) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (!std::isnan(ends[i].lat) && !std::isnan(ends[i].lon)) order.push_back(i);
    }
    const auto place = [&ends](std::size_t i) {
      return std::tuple(ends[i].z, ends[i].lat, ends[i].lon);
    };
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
    for (std::size_t k = 0; k < order.size();) {
      std::size_t e = k + 1;
      while (e < order.size() && place(order[e]) == place(order[k])) ++e;
      for (std::size_t i = k; i < e; ++i) {
        for (std::size_t m = k; m < e && !met[order[i]]; ++m)
          met[order[i]] = ends[order[m]].segment != ends[order[i]].segment;
      }
      k = e;
    }
  }
  const EndGrid grid(ends, view, std::max(tol.join, 1.0));
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const End& e = ends[i];
    if (met[i] || std::isnan(e.lat) || std::isnan(e.lon) || !view.shows(e.lat, e.lon)) continue;
    if (on_edge(e, dataset_box, view, tol.edge)) continue;
    const double d = grid.nearest(e);
    if (d <= tol.join) continue;
    Finding f = finding_at(FindingKind::open_end, e.lat, e.lon, e.segment, e.z);
    f.size = std::isinf(d) ? -1.0f : static_cast<float>(d);
    out.push_back(f);
  }
}
