#include "gridder/grid_method.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

#include "profile/line_profile.h"

namespace {

constexpr double DEGREE = 3.14159265358979323846 / 180.0;
constexpr int RUN_ROWS = 8;  // rows one worker takes at a time

// f(i) for i in 0..count-1 on every core.
template <typename F>
void on_all_cores(int count, const F& f) {
  const int threads =
      std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(count, 1));
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i; (i = next.fetch_add(1)) < count;) f(i);
  };
  std::vector<std::thread> pool;
  for (int w = 1; w < threads; ++w) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

// The fit nodes of one line as the profile views take them; the line's crossings are
// released.
std::pair<std::vector<float>, std::vector<float>> fit_nodes(std::vector<Crossing>& line) {
  LineProfile p = order_line(std::move(line));
  std::vector<Crossing>().swap(line);
  return {std::move(p.fit_pos), std::move(p.fit_z)};
}

// The contour interval: the greatest common divisor of the differences between levels.
double contour_interval(const CrossingBundle& b) {
  std::int64_t gcd = 0;
  std::optional<std::int64_t> first;
  for (const auto* lines : {&b.lat, &b.lon}) {
    for (const std::vector<Crossing>& line : *lines) {
      for (const Crossing& c : line) {
        const auto z = static_cast<std::int64_t>(std::llround(c.z));
        if (!first) first = z;
        gcd = std::gcd(gcd, z - *first);
      }
    }
  }
  return gcd > 0 ? static_cast<double>(gcd) : 1.0;
}

void tell(const ProgressSink& progress, double share) {
  if (progress) progress(share);
}

}  // namespace

ContourGrid::ContourGrid(const std::string& base, const GridGeometry& g, float flex,
                         const ProgressSink& progress)
    : g_(g), flex_(flex) {
  std::vector<float> lats(g.num_lat), lons(g.num_lon);
  for (int i = 0; i < g.num_lat; ++i) lats[i] = g.lat_line(i);
  for (int j = 0; j < g.num_lon; ++j) lons[j] = g.lon_line(j);
  BundleOptions options;
  options.progress = [&](double f) { tell(progress, 0.75 * PREPARED * f); };
  crossings_ = find_bundle_crossings(base, lats, lons, options);
  interval_ = contour_interval(crossings_);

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
  tell(progress, PREPARED);
}

void ContourGrid::fill(const BandSink& sink, const ProgressSink& progress) {
  const int width = g_.num_lon;
  const int band_rows =
      static_cast<int>(std::clamp<std::size_t>(BAND_NODES / width, 1, g_.num_lat));
  std::vector<float> band(static_cast<std::size_t>(band_rows) * width);
  for (int first = 0; first < g_.num_lat; first += band_rows) {
    const int rows = std::min(band_rows, g_.num_lat - first);
    // Rows in runs of a few, so that each run walks the longitude lines on from where
    // its last row left them.
    on_all_cores((rows + RUN_ROWS - 1) / RUN_ROWS, [&](int run) {
      std::vector<int> k_cols(width, 0);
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
          const std::optional<NodeEstimate> a = row.at(j, k_row);
          const std::optional<NodeEstimate> b = columns_[j].at(i, k_cols[j]);
          if (!a && !b) {
            out[j] = NODATA;
          } else if (!a || !b) {
            const NodeEstimate& e = a ? *a : *b;
            out[j] = static_cast<float>(keep_to_side(e.value, e.side_lo, e.side_hi, interval_));
          } else {
            double v = (a->value * a->weight + b->value * b->weight) / (a->weight + b->weight);
            v = keep_to_side(v, std::max(a->side_lo, b->side_lo), std::min(a->side_hi, b->side_hi),
                             interval_);
            const double lo = std::max(a->lo, b->lo), hi = std::min(a->hi, b->hi);
            out[j] = static_cast<float>(lo <= hi ? fold_into(v, lo, hi) : v);
          }
        }
      }
    });
    sink(first, std::span<const float>(band.data(), static_cast<std::size_t>(rows) * width));
    tell(progress, PREPARED + (1 - PREPARED) * (first + rows) / g_.num_lat);
  }
}
