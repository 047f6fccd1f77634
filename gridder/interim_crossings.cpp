/*
 * Walks the contours vertex by vertex and notes where the step from the previous vertex meets a
 * latitude or longitude line, together with the contour's level. The attribute and point files are
 * read in step, one level per record. Crossings are appended as they are met, so a line's list is
 * not sorted by position.
 */
#include "gridder/interim_crossings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dataset/dataset_files.h"
#include "platform/process.h"

namespace {

// Needs a != pa, which the caller's strict test of x between them ensures. From (40, 10) to (42,
// 14), x = 41 gives 10 + 4 / 2 * 1 = 12.
long double lat_pos(float pa, float pb, float a, float b, float x) {
  const long double pa_ = pa, pb_ = pb, a_ = a, b_ = b, x_ = x;
  return pb_ + (b_ - pb_) / (a_ - pa_) * (x_ - pa_);
}
// Equal to lat_pos in exact arithmetic, but the order of operations differs, so the last bits may
// too.
long double lon_pos(float pa, float pb, float a, float b, float x) {
  const long double pa_ = pa, pb_ = pb, a_ = a, b_ = b, x_ = x;
  return pb_ + (x_ - pa_) / (a_ - pa_) * (b_ - pb_);
}

}  // namespace

GridCrossings find_grid_crossings(const std::string& base, const GridGeometry& g) {
  GridCrossings out;
  out.lat.resize(g.num_lat);
  out.lon.resize(g.num_lon);
  PointFile bin;
  AttributeFile atr;
  if (!bin.open(base, DatasetReader::Mode::text))
    platform::fail("Could not open '%s' to read.\n\n", (base + ".bin").c_str());
  if (!atr.open(base, DatasetReader::Mode::text))
    platform::fail("Could not open '%s' to read.\n\n", (base + ".atr").c_str());
  const int segments = bin.count();
  for (int s = 0; s < segments; ++s) {
    std::int32_t zi = 0;
    if (!atr.next(zi)) break;
    const float z = static_cast<float>(zi);
    const int n = bin.next_record();
    // NaN makes both between-tests false, so a record's first point counts only when exactly on a
    // line and is never joined to the previous record.
    float plat = std::numeric_limits<float>::quiet_NaN(), plon = plat;
    for (int k = 0; k < n; ++k) {
      float lat, lon;
      bin.next_point(lat, lon);
      // latitude lines: index grows as latitude falls
      {
        const double lo = std::min<double>(lat, std::isnan(plat) ? lat : plat);
        const double hi = std::max<double>(lat, std::isnan(plat) ? lat : plat);
        int i0 = static_cast<int>(std::floor((g.ul_lat - hi) / g.del_lat)) - 1;
        int i1 = static_cast<int>(std::ceil((g.ul_lat - lo) / g.del_lat)) + 1;
        i0 = std::max(i0, 0);
        i1 = std::min(i1, g.num_lat - 1);
        for (int i = i0; i <= i1; ++i) {
          const float x = g.lat_line(i);
          // A vertex on the line is recorded as the end of its step; the strict tests keep the
          // next step from recording it again.
          if (lat == x) {
            out.lat[i].pos.push_back(lon);
            out.lat[i].z.push_back(z);
          } else if ((plat < x && x < lat) || (lat < x && x < plat)) {
            out.lat[i].pos.push_back(static_cast<float>(lat_pos(plat, plon, lat, lon, x)));
            out.lat[i].z.push_back(z);
          }
        }
      }
      {
        const double lo = std::min<double>(lon, std::isnan(plon) ? lon : plon);
        const double hi = std::max<double>(lon, std::isnan(plon) ? lon : plon);
        int j0 = static_cast<int>(std::floor((lo - g.ul_lon) / g.del_lon)) - 1;
        int j1 = static_cast<int>(std::ceil((hi - g.ul_lon) / g.del_lon)) + 1;
        j0 = std::max(j0, 0);
        j1 = std::min(j1, g.num_lon - 1);
        for (int j = j0; j <= j1; ++j) {
          const float x = g.lon_line(j);
          if (lon == x) {
            out.lon[j].pos.push_back(lat);
            out.lon[j].z.push_back(z);
          } else if ((plon < x && x < lon) || (lon < x && x < plon)) {
            out.lon[j].pos.push_back(static_cast<float>(lon_pos(plon, plat, lon, lat, x)));
            out.lon[j].z.push_back(z);
          }
        }
      }
      plat = lat;
      plon = lon;
    }
  }
  return out;
}
