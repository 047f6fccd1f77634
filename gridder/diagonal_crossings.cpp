#include "gridder/diagonal_crossings.h"

#include <algorithm>
#include <cmath>

#include "dataset/dataset.h"
#include "dataset/dataset_files.h"

namespace {

// One family's lines: c = u - v + offset (falling) or u + v (rising), whole numbers.
struct Family {
  int sign;    // of v in c
  int offset;  // added to c for the line's index
  std::vector<std::vector<Crossing>>& lines;

  double c(double u, double v) const { return u + sign * v + offset; }

  void add(long line, double u, float z, std::int32_t segment) const {
    if (line < 0 || line >= static_cast<long>(lines.size())) return;
    lines[static_cast<std::size_t>(line)].push_back({static_cast<float>(u), z, segment});
  }

  // The point (u, v) after the point (pu, pv) of the same segment.
  void step(double pu, double pv, double u, double v, float z, std::int32_t segment) const {
    const double ca = c(pu, pv), cb = c(u, v);
    const double lo = std::min(ca, cb), hi = std::max(ca, cb);
    // Lines strictly between the ends (a line through an end is that point's own), of
    // those the grid has.
    const double last = static_cast<double>(lines.size());
    for (double line = std::max(std::floor(lo) + 1, 0.0); line < hi && line < last; ++line) {
      add(std::lround(line), pu + (line - ca) / (cb - ca) * (u - pu), z, segment);
    }
    point(u, v, z, segment);
  }

  void point(double u, double v, float z, std::int32_t segment) const {
    const double cp = c(u, v);
    if (cp == std::floor(cp)) add(std::lround(cp), u, z, segment);
  }
};

}  // namespace

DiagonalCrossings find_diagonal_crossings(const Dataset& data, const GridGeometry& g) {
  const std::size_t count = static_cast<std::size_t>(g.num_lat) + g.num_lon - 1;
  DiagonalCrossings out{std::vector<std::vector<Crossing>>(count),
                        std::vector<std::vector<Crossing>>(count)};
  const Family falling{-1, g.num_lon - 1, out.falling};
  const Family rising{1, 0, out.rising};
  int s = 0;  // the segment, numbered through every part
  for (int part = 0; part < data.parts(); ++part) {
    PointFile bin;
    data.open_points(bin, part);
    const int segments = bin.count();
    for (int k0 = 0; k0 < segments; ++k0, ++s) {
      const auto z = static_cast<float>(data.segments()[static_cast<std::size_t>(s)].z);
      const int n = bin.next_record();
      double pu = 0, pv = 0;
      for (int k = 0; k < n; ++k) {
        float lat, lon;
        bin.next_point(lat, lon);
        const double u = (g.ul_lat - lat) / g.del_lat, v = (lon - g.ul_lon) / g.del_lon;
        for (const Family* f : {&falling, &rising}) {
          if (k == 0) {
            f->point(u, v, z, s);
          } else {
            f->step(pu, pv, u, v, z, s);
          }
        }
        pu = u;
        pv = v;
      }
    }
  }
  return out;
}
