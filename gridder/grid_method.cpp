#include "gridder/grid_method.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>

#include "gridder/diagonal_crossings.h"
#include "host/phase_clock.h"
#include "gridder/surface_fill.h"
#include "host/cpu_cores.h"
#include "host/worker_threads.h"
#include "section/line_profile.h"

namespace {

constexpr double DEGREE = 3.14159265358979323846 / 180.0;
constexpr int RUN_ROWS = 8;  // rows one worker takes at a time
constexpr std::size_t POINTS_PER_RUN = 16384;  // a thread gathers at least this many points
// Pieces of fixed work a core's thread is given, claimed one at a time: a thread that
// loses its core (another program's, or the host's) holds up no more than its piece.
constexpr int SHARES_A_CORE = 4;
constexpr std::int64_t BUNDLE_BYTES_PER_THREAD = 64 << 10;  // of the point file
// The membrane's weight at FLEX f is TENSION (1 - f) / f, at most MAX_TENSION (FLEX 0),
// where the membrane all but rules. At the default 0.3 it is about 1e-3, which on the
// benchmark's forms lowers a dome's RMSE by 40 % and changes the rest by a few per cent;
// ten times as much costs 10-200 %.
constexpr double TENSION = 4e-4;
constexpr double MAX_TENSION = 0.01;

// The cores this process may use.
int worker_count() { return host::usable_cores(); }

// f(i) for i in 0..count-1 on every core the process may use.
template <typename F>
void on_all_cores(int count, const F& f) {
  const int threads = std::clamp(worker_count(), 1, std::max(count, 1));
  std::atomic<int> next{0};
  host::run_on_threads(threads, [&](int) {
    for (int i; (i = next.fetch_add(1)) < count;) f(i);
  });
}

// The fit nodes of one line as the profile views take them; the line's crossings are
// released.
std::pair<std::vector<float>, std::vector<float>> fit_nodes(std::vector<Crossing>& line) {
  LineProfile p = order_line(std::move(line));
  std::vector<Crossing>().swap(line);
  return {std::move(p.fit_pos), std::move(p.fit_z)};
}

void tell(const ProgressSink& progress, double share) {
  if (progress) progress(share);
}

}  // namespace

ContourGrid::ContourGrid(const Dataset& data, const GridGeometry& g, float flex,
                         const ProgressSink& progress)
    : g_(g), flex_(flex) {
  std::vector<float> lats(g.num_lat), lons(g.num_lon);
  for (int i = 0; i < g.num_lat; ++i) lats[i] = g.lat_line(i);
  for (int j = 0; j < g.num_lon; ++j) lons[j] = g.lon_line(j);
  BundleOptions options;
  options.progress = [&](double f) { tell(progress, 0.75 * PREPARED * f); };
  // Every core the file is large enough for: the shared default starts a thread only for
  // each 2 MB, and one for all of a dataset like Jacksboro's 1.5 MB takes 30 ms.
  options.workers = std::clamp(static_cast<int>(data.point_bytes() / BUNDLE_BYTES_PER_THREAD), 1,
                               worker_count()) - 1;
  crossings_ = find_bundle_crossings(data, lats, lons, options);
  host::phases::mark("rows' and columns' crossings");
  // Levels that are all one have no interval: a unit serves the ranges then.
  interval_ = data.interval() == NO_INTERVAL ? 1.0 : static_cast<double>(data.interval());

  // Longitude lines: node i at position i, latitudes falling as i grows.
  columns_.resize(g.num_lon);
  on_all_cores(g.num_lon, [&](int j) {
    const auto [pos, z] = fit_nodes(crossings_.lon[j]);
    const std::size_t n = pos.size();
    std::vector<double> t(n), zt(n);
    for (std::size_t k = 0; k < n; ++k) {
      t[n - 1 - k] = (g_.ul_lat - pos[k]) / g_.del_lat;
      zt[n - 1 - k] = z[k];
    }
    columns_[j].set(std::move(t), std::move(zt), interval_, 1.0);
  });

  host::phases::mark("column brackets");
  DiagonalCrossings diagonals = find_diagonal_crossings(data, g);
  host::phases::mark("diagonal crossings");
  const int count = static_cast<int>(diagonals.falling.size());
  // A diagonal node step, in node steps along a longitude line, at the middle latitude.
  const double row_step =
      g.del_lon * std::cos((g.ul_lat - g.num_lat / 2 * g.del_lat) * DEGREE) / g.del_lat;
  const double diagonal_step = std::sqrt(1 + row_step * row_step);
  falling_.resize(count);
  rising_.resize(count);
  on_all_cores(2 * count, [&](int q) {
    const bool falling = q < count;
    const int line = falling ? q : q - count;
    const auto [pos, z] = fit_nodes(falling ? diagonals.falling[line] : diagonals.rising[line]);
    (falling ? falling_ : rising_)[line].set({pos.begin(), pos.end()}, {z.begin(), z.end()},
                                             interval_, diagonal_step);
  });
  host::phases::mark("diagonal brackets");
  tell(progress, PREPARED);
}

namespace {

// std::lround of a float without the library call: exact in doubles, where a float and
// the half added to it lose no bits.
long nearest_whole(float x) {
  const double d = x;
  return d >= 0 ? static_cast<long>(d + 0.5) : -static_cast<long>(0.5 - d);
}

// Steps from every node to the nearest node next to a crossing (8-neighbour chamfer, in
// node steps), and that crossing's level. The points come ordered by point_row (starts:
// where each row's begin), order[k] the place of point k in the lines' own order: of two
// crossings equally near a node, the one first in that order gives the level.
void nearest_levels(int rows, int cols, const std::vector<SurfacePoint>& points,
                    const std::vector<std::uint32_t>& order,
                    const std::vector<std::size_t>& starts, std::vector<float>& dist,
                    std::vector<float>& level) {
  const std::size_t n = static_cast<std::size_t>(rows) * cols;
  dist.assign(n, HUGE_VALF);
  level.assign(n, 0);
  std::vector<std::uint32_t> first(n, UINT32_MAX);
  // Node row i takes its points from point rows i - 1 and i: bands of node rows at once.
  const int bands = std::clamp(rows / RUN_ROWS, 1, SHARES_A_CORE * worker_count());
  on_all_cores(bands, [&](int band) {
    const int from = static_cast<int>(static_cast<long long>(rows) * band / bands);
    const int to = static_cast<int>(static_cast<long long>(rows) * (band + 1) / bands);
    for (std::size_t k = starts[static_cast<std::size_t>(std::max(0, from - 1))];
         k < starts[static_cast<std::size_t>(to)]; ++k) {
      const SurfacePoint& s = points[k];
      const int i = std::clamp(static_cast<int>(nearest_whole(s.u)), 0, rows - 1);
      if (i < from || i >= to) continue;
      const int j = std::clamp(static_cast<int>(nearest_whole(s.v)), 0, cols - 1);
      const std::size_t p = static_cast<std::size_t>(i) * cols + j;
      const auto d = static_cast<float>(std::hypot(double{s.u} - i, double{s.v} - j));
      if (d < dist[p] || (d == dist[p] && order[k] < first[p])) {
        dist[p] = d, level[p] = s.z, first[p] = order[k];
      }
    }
  });
  const float diagonal = std::sqrt(2.0f);
  const auto relax = [&](std::size_t p, std::size_t q, float step) {
    if (dist[q] + step < dist[p]) dist[p] = dist[q] + step, level[p] = level[q];
  };
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const std::size_t p = static_cast<std::size_t>(i) * cols + j;
      if (j > 0) relax(p, p - 1, 1);
      if (i > 0) {
        relax(p, p - cols, 1);
        if (j > 0) relax(p, p - cols - 1, diagonal);
        if (j < cols - 1) relax(p, p - cols + 1, diagonal);
      }
    }
  }
  for (int i = rows - 1; i >= 0; --i) {
    for (int j = cols - 1; j >= 0; --j) {
      const std::size_t p = static_cast<std::size_t>(i) * cols + j;
      if (j < cols - 1) relax(p, p + 1, 1);
      if (i < rows - 1) {
        relax(p, p + cols, 1);
        if (j < cols - 1) relax(p, p + cols + 1, diagonal);
        if (j > 0) relax(p, p + cols - 1, diagonal);
      }
    }
  }
}

double tension_of(float flex) {
  return flex > 0 ? std::min(TENSION * (1 - flex) / flex, MAX_TENSION) : MAX_TENSION;
}

}  // namespace

void ContourGrid::fill(const BandSink& sink, const ProgressSink& progress) {
  const int width = g_.num_lon, height = g_.num_lat;
  const std::size_t n = g_.nodes();
  std::vector<float> lo(n, -HUGE_VALF), hi(n, HUGE_VALF);
  std::vector<unsigned char> bracketed(n, 0);
  std::vector<std::vector<SurfacePoint>> row_points(height);
  // Rows in runs of a few, so that each run walks the longitude lines and diagonals on
  // from where its last row left them.
  on_all_cores((height + RUN_ROWS - 1) / RUN_ROWS, [&](int run) {
    std::vector<int> k_cols(width, 0), k_falling(falling_.size(), 0), k_rising(rising_.size(), 0);
    for (int i = run * RUN_ROWS; i < std::min(height, (run + 1) * RUN_ROWS); ++i) {
      const auto [pos, z] = fit_nodes(crossings_.lat[i]);
      std::vector<double> t(pos.size()), zt(pos.size());
      for (std::size_t k = 0; k < t.size(); ++k) {
        t[k] = (pos[k] - g_.ul_lon) / g_.del_lon;
        zt[k] = z[k];
        if (t[k] >= 0 && t[k] <= width - 1) {
          row_points[i].push_back({static_cast<float>(i), static_cast<float>(t[k]), z[k]});
        }
      }
      // A node step along a latitude line, in node steps along a longitude line.
      const double unit =
          std::fabs(g_.del_lon * std::cos((g_.ul_lat - i * g_.del_lat) * DEGREE) / g_.del_lat);
      LineBrackets row;
      row.set(std::move(t), std::move(zt), interval_, unit);
      int k_row = 0;
      for (int j = 0; j < width; ++j) {
        const int down = i - j + width - 1, up = i + j;
        const std::optional<Bracket> e[4] = {row.at(j, k_row), columns_[j].at(i, k_cols[j]),
                                             falling_[down].at(i, k_falling[down]),
                                             rising_[up].at(i, k_rising[up])};
        const std::size_t p = static_cast<std::size_t>(i) * width + j;
        double l = -HUGE_VAL, h = HUGE_VAL;
        for (const auto& q : e) {
          if (!q) continue;
          bracketed[p] = 1;
          l = std::max(l, q->lo);
          h = std::min(h, q->hi);
        }
        // Lines that disagree (a crossing missed or misplaced) leave the node free.
        if (bracketed[p] && l <= h) {
          lo[p] = static_cast<float>(l);
          hi[p] = static_cast<float>(h);
        }
      }
    }
  });
  std::vector<std::vector<Crossing>>().swap(crossings_.lat);
  host::phases::mark("row brackets");
  tell(progress, PREPARED + (1 - PREPARED) * 0.2);

  SurfaceProblem problem;
  problem.rows = height;
  problem.cols = width;
  problem.interval = interval_;
  problem.threads = worker_count();
  problem.tension = tension_of(flex_);
  problem.progress = [&](double f) { tell(progress, PREPARED + (1 - PREPARED) * (0.2 + 0.7 * f)); };
  problem.aspect =
      g_.del_lon * std::cos((g_.ul_lat - height / 2 * g_.del_lat) * DEGREE) / g_.del_lat;
  // Every line's crossings on the grid become the surface's points, ordered by point_row
  // and within a row in the lines' order (rows, columns, then each diagonal's falling
  // and rising line): a counting sort over runs of lines, one run a thread.
  const std::size_t lines = static_cast<std::size_t>(height) + width + 2 * falling_.size();
  // Line q's crossings, as many as there may be, and f(point) for each on the grid.
  const auto line_size = [&](std::size_t q) {
    if (q < static_cast<std::size_t>(height)) return row_points[q].size();
    q -= height;
    if (q < static_cast<std::size_t>(width)) return columns_[q].t().size();
    q -= width;
    return (q % 2 == 0 ? falling_ : rising_)[q / 2].t().size();
  };
  const auto each_point = [&](std::size_t q, const auto& f) {
    if (q < static_cast<std::size_t>(height)) {
      for (const SurfacePoint& s : row_points[q]) f(s);
      return;
    }
    // The lines run on past the grid; their crossings there tie no node.
    const auto add = [&](double u, double v, double z) {
      if (u >= 0 && u <= height - 1 && v >= 0 && v <= width - 1) {
        f(SurfacePoint{static_cast<float>(u), static_cast<float>(v), static_cast<float>(z)});
      }
    };
    q -= height;
    if (q < static_cast<std::size_t>(width)) {
      const LineBrackets& col = columns_[q];
      for (std::size_t k = 0; k < col.t().size(); ++k) add(col.t()[k], static_cast<double>(q), col.z()[k]);
      return;
    }
    q -= width;
    // Falling line c: u - v = c - (width - 1); rising line c: u + v = c.
    const std::size_t c = q / 2;
    const LineBrackets& line = (q % 2 == 0 ? falling_ : rising_)[c];
    const double shift = static_cast<double>(c) - (width - 1);
    for (std::size_t k = 0; k < line.t().size(); ++k) {
      const double u = line.t()[k];
      add(u, q % 2 == 0 ? u - shift : static_cast<double>(c) - u, line.z()[k]);
    }
  };
  std::size_t all = 0;
  for (std::size_t q = 0; q < lines; ++q) all += line_size(q);
  const int runs = std::clamp(static_cast<int>(all / POINTS_PER_RUN), 1, SHARES_A_CORE * worker_count());
  std::vector<std::size_t> run_start{0};  // the first line of each run, and the end
  for (std::size_t q = 0, sum = 0; q < lines; ++q) {
    sum += line_size(q);
    if (run_start.size() < static_cast<std::size_t>(runs) && sum >= all * run_start.size() / runs) {
      run_start.push_back(q + 1);
    }
  }
  while (run_start.size() <= static_cast<std::size_t>(runs)) run_start.push_back(lines);
  run_start.back() = lines;
  // Run t's points of row r go from place[t * width1 + r]; its extent.
  const std::size_t width1 = static_cast<std::size_t>(height) + 1;
  std::vector<std::size_t> place(width1 * runs, 0), taken(runs + 1, 0);
  struct Extent {
    double umin = HUGE_VAL, umax = -HUGE_VAL, vmin = HUGE_VAL, vmax = -HUGE_VAL;
  };
  std::vector<Extent> extents(runs);
  on_all_cores(runs, [&](int t) {
    std::size_t* count = &place[width1 * t];
    Extent& e = extents[t];
    std::size_t got = 0;
    for (std::size_t q = run_start[t]; q < run_start[t + 1]; ++q) {
      each_point(q, [&](const SurfacePoint& s) {
        ++count[point_row(s, height)];
        ++got;
        e.umin = std::min(e.umin, double{s.u}), e.umax = std::max(e.umax, double{s.u});
        e.vmin = std::min(e.vmin, double{s.v}), e.vmax = std::max(e.vmax, double{s.v});
      });
    }
    taken[t + 1] = got;
  });
  for (int t = 0; t < runs; ++t) taken[t + 1] += taken[t];
  std::vector<std::size_t> starts(width1, 0);  // where each point row begins
  for (std::size_t r = 0, next = 0; r < width1; ++r) {
    starts[r] = next;
    for (std::size_t t = 0; t < static_cast<std::size_t>(runs); ++t) {
      const std::size_t c = place[t * width1 + r];
      place[t * width1 + r] = next;
      next += c;
    }
  }
  problem.points.resize(taken[runs]);
  std::vector<std::uint32_t> order(taken[runs]);  // each point's place in the lines' order
  on_all_cores(runs, [&](int t) {
    std::size_t* at = &place[width1 * t];
    auto k = static_cast<std::uint32_t>(taken[t]);
    for (std::size_t q = run_start[t]; q < run_start[t + 1]; ++q) {
      each_point(q, [&](const SurfacePoint& s) {
        const std::size_t to = at[point_row(s, height)]++;
        problem.points[to] = s;
        order[to] = k++;
      });
      // Each line's crossings are released once they are points.
      if (q < static_cast<std::size_t>(height)) {
        std::vector<SurfacePoint>().swap(row_points[q]);
      } else if (q < static_cast<std::size_t>(height) + width) {
        columns_[q - height] = {};
      } else {
        const std::size_t d = q - height - width;
        (d % 2 == 0 ? falling_ : rising_)[d / 2] = {};
      }
    }
  });
  Extent extent;
  for (const Extent& e : extents) {
    extent.umin = std::min(extent.umin, e.umin), extent.umax = std::max(extent.umax, e.umax);
    extent.vmin = std::min(extent.vmin, e.vmin), extent.vmax = std::max(extent.vmax, e.vmax);
  }

  host::phases::mark("surface points");
  // Inside the data: within the crossings' extent, bracketed or near a crossing.
  std::vector<unsigned char> inside(n, 0);
  if (!problem.points.empty()) {
    const auto [umin, umax, vmin, vmax] = extent;
    std::vector<float> dist, near_level;
    nearest_levels(height, width, problem.points, order, starts, dist, near_level);
    for (int i = 0; i < height; ++i) {
      for (int j = 0; j < width; ++j) {
        const std::size_t p = static_cast<std::size_t>(i) * width + j;
        if (i < umin - 0.5 || i > umax + 0.5 || j < vmin - 0.5 || j > vmax + 0.5) continue;
        if (!bracketed[p] && !(dist[p] <= REACH)) continue;
        inside[p] = 1;
        if (!bracketed[p]) {
          lo[p] = static_cast<float>(near_level[p] - interval_);
          hi[p] = static_cast<float>(near_level[p] + interval_);
        }
      }
    }
  }
  std::vector<std::uint32_t>().swap(order);
  problem.row_starts = std::move(starts);
  host::phases::mark("nearest levels, inside");
  problem.lo = std::move(lo);
  problem.hi = std::move(hi);
  std::vector<float> value;
  if (!problem.points.empty()) value = fill_surface(std::move(problem));
  value.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    if (!inside[p]) value[p] = NODATA;
  }
  host::phases::mark("nodata outside");
  tell(progress, PREPARED + (1 - PREPARED) * 0.9);

  const int band_rows = static_cast<int>(std::clamp<std::size_t>(BAND_NODES / width, 1, height));
  for (int first = 0; first < height; first += band_rows) {
    const int rows = std::min(band_rows, height - first);
    sink(first, std::span<const float>(value.data() + static_cast<std::size_t>(first) * width,
                                       static_cast<std::size_t>(rows) * width));
    tell(progress, PREPARED + (1 - PREPARED) * (0.9 + 0.1 * (first + rows) / height));
  }
}
