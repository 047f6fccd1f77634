#include "gridder/grid_method.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>

#include "gridder/diagonal_crossings.h"
#include "host/cpu_cores.h"
#include "host/worker_threads.h"
#include "section/line_profile.h"

namespace {

constexpr double DEGREE = 3.14159265358979323846 / 180.0;
constexpr int RUN_ROWS = 8;              // rows one worker takes at a time
constexpr double DIAGONAL_TRUST = 0.35;  // of a diagonal's estimate, against a row's

// f(i) for i in 0..count-1 on every core the process may use.
template <typename F>
void on_all_cores(int count, const F& f) {
  const int threads = std::clamp(host::usable_cores(), 1, std::max(count, 1));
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

float combine(const std::optional<NodeEstimate> (&e)[4], double interval) {
  if (!e[0] && !e[1]) return NODATA;
  double sum = 0, weights = 0;
  double lo = -HUGE_VAL, hi = HUGE_VAL, side_lo = -HUGE_VAL, side_hi = HUGE_VAL;
  for (int q = 0; q < 4; ++q) {
    if (!e[q]) continue;
    const double w = e[q]->weight * (q >= 2 ? DIAGONAL_TRUST : 1.0);
    sum += w * e[q]->value;
    weights += w;
    lo = std::max(lo, e[q]->lo);
    hi = std::min(hi, e[q]->hi);
    side_lo = std::max(side_lo, e[q]->side_lo);
    side_hi = std::min(side_hi, e[q]->side_hi);
  }
  const double v = keep_to_side(sum / weights, side_lo, side_hi, interval);
  return static_cast<float>(lo <= hi ? fold_into(v, lo, hi) : v);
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
  crossings_ = find_bundle_crossings(data, lats, lons, options);
  // Levels that are all one have no interval: a unit serves the folding then.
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
    columns_[j].fit(std::move(t), std::move(zt), flex_, interval_, 1.0);
  });

  DiagonalCrossings diagonals = find_diagonal_crossings(data, g);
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
    (falling ? falling_ : rising_)[line].fit({pos.begin(), pos.end()}, {z.begin(), z.end()}, flex_,
                                             interval_, diagonal_step);
  });
  tell(progress, PREPARED);
}

void ContourGrid::fill(const BandSink& sink, const ProgressSink& progress) {
  const int width = g_.num_lon;
  const int band_rows =
      static_cast<int>(std::clamp<std::size_t>(BAND_NODES / width, 1, g_.num_lat));
  std::vector<float> band(static_cast<std::size_t>(band_rows) * width);
  for (int first = 0; first < g_.num_lat; first += band_rows) {
    const int rows = std::min(band_rows, g_.num_lat - first);
    // Rows in runs of a few, so that each run walks the longitude lines and diagonals on
    // from where its last row left them.
    on_all_cores((rows + RUN_ROWS - 1) / RUN_ROWS, [&](int run) {
      std::vector<int> k_cols(width, 0), k_falling(falling_.size(), 0), k_rising(rising_.size(), 0);
      for (int r = run * RUN_ROWS; r < std::min(rows, (run + 1) * RUN_ROWS); ++r) {
        const int i = first + r;
        const auto [pos, z] = fit_nodes(crossings_.lat[i]);
        std::vector<double> t(pos.size()), zt(pos.size());
        for (std::size_t k = 0; k < t.size(); ++k) {
          t[k] = (pos[k] - g_.ul_lon) / g_.del_lon;
          zt[k] = z[k];
        }
        // A node step along a latitude line, in node steps along a longitude line.
        const double unit =
            std::fabs(g_.del_lon * std::cos((g_.ul_lat - i * g_.del_lat) * DEGREE) / g_.del_lat);
        LineFit row;
        row.fit(std::move(t), std::move(zt), flex_, interval_, unit);
        float* out = band.data() + static_cast<std::size_t>(r) * width;
        int k_row = 0;
        for (int j = 0; j < width; ++j) {
          const int down = i - j + width - 1, up = i + j;
          const std::optional<NodeEstimate> e[4] = {row.at(j, k_row), columns_[j].at(i, k_cols[j]),
                                                    falling_[down].at(i, k_falling[down]),
                                                    rising_[up].at(i, k_rising[up])};
          out[j] = combine(e, interval_);
        }
      }
    });
    sink(first, std::span<const float>(band.data(), static_cast<std::size_t>(rows) * width));
    tell(progress, PREPARED + (1 - PREPARED) * (first + rows) / g_.num_lat);
  }
}
