#include "gridder/diagonal_crossings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "dataset/dataset.h"
#include "dataset/dataset_files.h"
#include "host/cpu_cores.h"
#include "host/failure.h"
#include "host/worker_threads.h"

namespace {

// Bytes of the point file a run of the walk is worth cutting for.
constexpr std::int64_t BYTES_PER_RUN = 64 << 10;
constexpr int SHARES_A_CORE = 4;

// A crossing of a share's walk and the line it lies on.
struct Placed {
  std::int32_t line;
  Crossing c;
};

// One family's lines: c = u - v + offset (falling) or u + v (rising), whole numbers. A
// share's crossings go to one list in the walk's order, each line's counted.
struct Family {
  int sign;    // of v in c
  int offset;  // added to c for the line's index
  long lines;  // how many the grid has
  std::vector<Placed>& found;
  std::vector<std::uint32_t>& count;  // per line

  double c(double u, double v) const { return u + sign * v + offset; }

  void add(long line, double u, float z, std::int32_t segment) const {
    if (line < 0 || line >= lines) return;
    found.push_back({static_cast<std::int32_t>(line), {static_cast<float>(u), z, segment}});
    ++count[static_cast<std::size_t>(line)];
  }

  // The point (u, v) after the point (pu, pv) of the same segment.
  void step(double pu, double pv, double u, double v, float z, std::int32_t segment) const {
    const double ca = c(pu, pv), cb = c(u, v);
    const double lo = std::min(ca, cb), hi = std::max(ca, cb);
    // Lines strictly between the ends (a line through an end is that point's own), of
    // those the grid has.
    const double last = static_cast<double>(lines);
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

// Whether a record's box may reach a diagonal of the grid's (a box that is not a number
// may: its points are read).
bool reaches(const SegmentHeader& h, const GridGeometry& g, std::size_t count) {
  const double u_lo = (g.ul_lat - h.lat_hi) / g.del_lat, u_hi = (g.ul_lat - h.lat_lo) / g.del_lat;
  const double v_lo = (h.lon_lo - g.ul_lon) / g.del_lon, v_hi = (h.lon_hi - g.ul_lon) / g.del_lon;
  const double last = static_cast<double>(count) - 1;
  // Falling lines u - v + NUM_LON - 1, rising lines u + v; a margin for rounding.
  const double off = g.num_lon - 1;
  const bool falling_out = u_hi - v_lo + off < -1 || u_lo - v_hi + off > last + 1;
  const bool rising_out = u_hi + v_hi < -1 || u_lo + v_lo > last + 1;
  return !(falling_out && rising_out);
}

}  // namespace

DiagonalCrossings find_diagonal_crossings(const Dataset& data, const GridGeometry& g) {
  const std::size_t count = static_cast<std::size_t>(g.num_lat) + g.num_lon - 1;
  const std::vector<DatasetSegment>& entries = data.segments();
  // Contiguous runs of segments, each listing its crossings; then each line's crossings
  // joined in segment order: the crossings of one thread's walk, whatever the count. The
  // runs are claimed one at a time, a few for each core: a thread that loses its core
  // (to another program, or the host) holds up no more than its run.
  const int cores = host::usable_cores();
  const int pieces = std::clamp(static_cast<int>(data.point_bytes() / BYTES_PER_RUN), 1,
                                SHARES_A_CORE * cores);
  const int threads = std::min(pieces, cores);
  struct Share {
    std::vector<Placed> falling, rising;
    std::vector<std::uint32_t> falling_count, rising_count;
    std::optional<host::Failure> failure;
  };
  std::vector<Share> shares(static_cast<std::size_t>(pieces));
  const std::size_t n = entries.size();
  // Shares of about equal points, judged from the records' offsets.
  std::vector<std::size_t> bounds{0};
  {
    std::uint64_t total = 0;
    std::vector<std::uint64_t> sizes(n, 1);
    for (std::size_t j = 0; j + 1 < n; ++j) {
      if (entries[j + 1].part == entries[j].part && entries[j + 1].h.offset > entries[j].h.offset)
        sizes[j] = static_cast<std::uint64_t>(entries[j + 1].h.offset - entries[j].h.offset);
    }
    for (std::uint64_t v : sizes) total += v;
    std::uint64_t sum = 0;
    for (std::size_t j = 0; j < n; ++j) {
      sum += sizes[j];
      if (bounds.size() < static_cast<std::size_t>(pieces) &&
          sum >= total / static_cast<std::uint64_t>(pieces) * bounds.size()) {
        bounds.push_back(j + 1);
      }
    }
    while (bounds.size() <= static_cast<std::size_t>(pieces)) bounds.push_back(n);
    bounds.back() = n;
  }
  std::atomic<int> next{0};
  host::run_on_threads(threads, [&](int) {
    for (int t; (t = next.fetch_add(1)) < pieces;) {
      Share& share = shares[static_cast<std::size_t>(t)];
      share.falling_count.assign(count, 0);
      share.rising_count.assign(count, 0);
      const Family falling{-1, g.num_lon - 1, static_cast<long>(count), share.falling, share.falling_count};
      const Family rising{1, 0, static_cast<long>(count), share.rising, share.rising_count};
      PointFile bin;
      int part = -1;
      try {
        for (std::size_t j = bounds[static_cast<std::size_t>(t)];
             j < bounds[static_cast<std::size_t>(t) + 1]; ++j) {
          const DatasetSegment& e = entries[j];
          if (!reaches(e.h, g, count)) continue;
          if (e.part != part) {
            part = e.part;
            data.open_points(bin, part);
          }
          const auto z = static_cast<float>(e.z);
          const auto s = static_cast<std::int32_t>(j);
          const int points = bin.record_at(e.h.offset, s);
          double pu = 0, pv = 0;
          for (int k = 0; k < points; ++k) {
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
      } catch (const host::Failure& f) {
        share.failure = f;
      }
    }
  });
  // The first damaged record in segment order, as one thread's walk meets it.
  for (const Share& share : shares) {
    if (share.failure) throw *share.failure;
  }
  // Each line sized once, each share's crossings placed after the earlier shares' (the
  // counts become the places).
  DiagonalCrossings out{std::vector<std::vector<Crossing>>(count),
                        std::vector<std::vector<Crossing>>(count)};
  std::atomic<std::size_t> line{0};
  host::run_on_threads(threads, [&](int) {
    for (std::size_t c; (c = line.fetch_add(1)) < count;) {
      for (auto [to, counts] : {std::pair{&out.falling[c], &Share::falling_count},
                                std::pair{&out.rising[c], &Share::rising_count}}) {
        std::uint32_t total = 0;
        for (Share& share : shares) {
          std::uint32_t& here = (share.*counts)[c];
          const std::uint32_t at = total;
          total += here;
          here = at;
        }
        to->resize(total);
      }
    }
  });
  std::atomic<int> placed{0};
  host::run_on_threads(threads, [&](int) {
    for (int t; (t = placed.fetch_add(1)) < pieces;) {
      Share& share = shares[static_cast<std::size_t>(t)];
      for (auto [lines, found, place] : {std::tuple{&out.falling, &share.falling, &share.falling_count},
                                         std::tuple{&out.rising, &share.rising, &share.rising_count}}) {
        for (const Placed& p : *found) {
          (*lines)[static_cast<std::size_t>(p.line)][(*place)[static_cast<std::size_t>(p.line)]++] = p.c;
        }
        std::vector<Placed>().swap(*found);
      }
    }
  });
  return out;
}
