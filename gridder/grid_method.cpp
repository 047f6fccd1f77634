#include "gridder/grid_method.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <utility>

#include "gridder/tension_spline.h"
#include "profile/duplicates.h"

namespace {

struct Tune {
  int scheme = 0;  // 0 tension, 1 flex
  int tmode = 1;
  double s = 3.0;
  int wmode = 0;
  double p = 1.0;
  double flat = 1.0;
  double sflat = -1;  // tension of flat intervals, -1 same as s
  int clamp = 0;      // 1 per line, 2 per line and across
  int side = 0;
  int fallback = 0;
  double refl = 0.5;
};

Tune tune() {
  Tune t;
  const char* e = std::getenv("GRIDDER_TUNE");
  if (!e) return t;
  std::string s = e;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t end = s.find(',', at);
    if (end == std::string::npos) end = s.size();
    const std::string kv = s.substr(at, end - at);
    const std::size_t eq = kv.find('=');
    const std::string k = kv.substr(0, eq);
    const double v = std::atof(kv.c_str() + eq + 1);
    if (k == "scheme") t.scheme = static_cast<int>(v);
    if (k == "tmode") t.tmode = static_cast<int>(v);
    if (k == "s") t.s = v;
    if (k == "wmode") t.wmode = static_cast<int>(v);
    if (k == "p") t.p = v;
    if (k == "flat") t.flat = v;
    if (k == "sflat") t.sflat = v;
    if (k == "clamp") t.clamp = static_cast<int>(v);
    if (k == "side") t.side = static_cast<int>(v);
    if (k == "fallback") t.fallback = static_cast<int>(v);
    if (k == "refl") t.refl = v;
    at = end + 1;
  }
  return t;
}

struct Estimates {
  std::vector<float> value, weight, lo, hi;  // per node
};

// The natural spline's recurrence with flex folded into the forward sweep, in double.
void flex_spline(const std::vector<double>& t, const std::vector<double>& z, double f,
                 std::vector<double>& y2) {
  const std::size_t n = t.size();
  std::vector<double> u(n, 0.0);
  y2.assign(n, 0.0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double sig = (t[i] - t[i - 1]) / (t[i + 1] - t[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    const double d = (z[i + 1] - z[i]) / (t[i + 1] - t[i]) - (z[i] - z[i - 1]) / (t[i] - t[i - 1]);
    u[i] = ((6.0 * d / (t[i + 1] - t[i - 1])) - sig * u[i - 1]) / p * f;
  }
  y2[n - 1] = 0.0;
  for (std::size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
}

double flex_value(const std::vector<double>& t, const std::vector<double>& z,
                  const std::vector<double>& y2, int k, double x) {
  const double h = t[k + 1] - t[k];
  const double a = (t[k + 1] - x) / h, b = (x - t[k]) / h;
  return a * z[k] + b * z[k + 1] + ((a * a * a - a) * y2[k] + (b * b * b - b) * y2[k + 1]) * h * h / 6.0;
}

// One line: fit nodes at index positions t (ascending) with their Z; estimates for the
// nodes at integer positions 0..count-1, stored at first + step * index.
void estimate_line(const std::vector<double>& t, const std::vector<double>& z, double unit,
                   int count, const Tune& tn, double flex, double interval, float* value,
                   float* weight, float* lo, float* hi, std::size_t step) {
  const std::size_t n = t.size();
  if (n < 2) return;
  TensionSpline ts;
  std::vector<double> sigma(n - 1), y2;
  if (tn.scheme == 0) {
    const double s = tn.s;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const double h = t[k + 1] - t[k];
      const double sk = (z[k] == z[k + 1] && tn.sflat >= 0) ? tn.sflat : s;
      if (tn.tmode == 0) sigma[k] = sk;
      if (tn.tmode == 1) sigma[k] = sk * static_cast<double>(n - 1) / (t[n - 1] - t[0]);
      if (tn.tmode == 2) sigma[k] = sk / h;
    }
    ts.fit(t, z, sigma);
  } else {
    flex_spline(t, z, flex, y2);
  }
  // The side of each flat interval: a line crossing a level at a node passes to the
  // other side of it, so the neighbours' order tells where the interval lies.
  std::vector<int> side(n - 1, 0), back(n - 1, 0);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (z[k] != z[k + 1]) continue;
    if (k == 0) continue;
    if (z[k - 1] < z[k]) side[k] = 1;
    else if (z[k - 1] > z[k]) side[k] = -1;
    else side[k] = -side[k - 1];
  }
  for (std::size_t k = n - 1; k-- > 0;) {
    if (z[k] != z[k + 1]) continue;
    if (k + 2 >= n) continue;
    if (z[k + 2] < z[k + 1]) back[k] = 1;
    else if (z[k + 2] > z[k + 1]) back[k] = -1;
    else back[k] = -back[k + 1];
  }
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (side[k] == 0) side[k] = back[k];
    else if (back[k] != 0 && back[k] != side[k]) side[k] = 0;
  }
  int k = 0;
  const int j0 = std::max(0, static_cast<int>(std::ceil(t[0])));
  const int j1 = std::min(count - 1, static_cast<int>(std::floor(t[n - 1])));
  for (int j = j0; j <= j1; ++j) {
    const double x = j;
    while (k + 2 < static_cast<int>(n) && t[k + 1] < x) ++k;
    double v = tn.scheme == 0 ? ts.value(k, x) : flex_value(t, z, y2, k, x);
    double l = std::min(z[k], z[k + 1]), u = std::max(z[k], z[k + 1]);
    if (l == u) {
      if (tn.side == 0 || side[k] >= 0) u += interval;
      if (tn.side == 0 || side[k] <= 0) l -= interval;
    }
    if (tn.clamp >= 1 && (v < l || v > u)) {
      if ((tn.fallback == 1 || tn.fallback == 3) && z[k] != z[k + 1]) {
        const double a = (x - t[k]) / (t[k + 1] - t[k]);
        v = z[k] + a * (z[k + 1] - z[k]);
      } else if (tn.fallback >= 2) {
        // reflect into the range
        v = v < l ? l + std::min(u - l, (l - v)) * tn.refl : u - std::min(u - l, (v - u)) * tn.refl;
      } else {
        v = std::clamp(v, l, u);
      }
    }
    lo[j * step] = static_cast<float>(l);
    hi[j * step] = static_cast<float>(u);
    const double d1 = (x - t[k]) * unit, d2 = (t[k + 1] - x) * unit;
    double d;
    if (tn.wmode == 0) {
      d = std::min(d1, d2);
    } else {
      d = d1 * d2 / (d1 + d2);
    }
    d = std::max(d, 1e-6);
    double w = std::pow(d, -tn.p);
    if (z[k] == z[k + 1]) w *= tn.flat;
    value[j * step] = static_cast<float>(v);
    weight[j * step] = static_cast<float>(w);
  }
}

// Sorted by position, duplicates separated as the profile views do: the fit nodes.
std::pair<std::vector<float>, std::vector<float>> fit_nodes(const LineCrossings& c) {
  const std::size_t n = c.pos.size();
  std::vector<std::pair<float, float>> pz(n);
  for (std::size_t i = 0; i < n; ++i) pz[i] = {c.pos[i], c.z[i]};
  std::sort(pz.begin(), pz.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<float> pos(n), z(n), fp(n), fz(n);
  for (std::size_t i = 0; i < n; ++i) {
    pos[i] = pz[i].first;
    z[i] = pz[i].second;
  }
  const ProfileNodes nodes =
      separate_duplicates(pos.data(), z.data(), static_cast<std::int16_t>(n), fp.data(), fz.data());
  fp.resize(nodes.fitted);
  fz.resize(nodes.fitted);
  return {fp, fz};
}

template <typename F>
void parallel_for(int count, F f) {
  std::atomic<int> next{0};
  const int threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (int w = 0; w < threads; ++w) {
    pool.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < count;) f(i);
    });
  }
  for (auto& t : pool) t.join();
}

}  // namespace

std::vector<float> grid_values(const GridCrossings& crossings, const GridGeometry& g,
                               const MethodOptions& options) {
  const Tune tn = tune();
  const std::size_t N = g.num_lat, M = g.num_lon;
  Estimates row, col;
  for (Estimates* e : {&row, &col}) {
    e->value.assign(N * M, 0.0f);
    e->weight.assign(N * M, 0.0f);
    e->lo.assign(N * M, -1e30f);
    e->hi.assign(N * M, 1e30f);
  }
  // The contour interval: the greatest common divisor of the levels' differences.
  long long gcd = 0;
  {
    bool have = false;
    long long first = 0;
    for (const auto* lines : {&crossings.lat, &crossings.lon})
      for (const LineCrossings& c : *lines)
        for (float zf : c.z) {
          const long long zi = std::llround(zf);
          if (!have) {
            first = zi;
            have = true;
          }
          gcd = std::gcd(gcd, std::llabs(zi - first));
        }
  }
  const double interval = gcd > 0 ? static_cast<double>(gcd) : 1.0;
  constexpr double DEG = 3.14159265358979323846 / 180.0;
  parallel_for(g.num_lat, [&](int i) {
    auto [fp, fz] = fit_nodes(crossings.lat[i]);
    std::vector<double> t(fp.size()), z(fp.size());
    for (std::size_t k = 0; k < fp.size(); ++k) {
      t[k] = (fp[k] - g.ul_lon) / g.del_lon;
      z[k] = fz[k];
    }
    const double unit = g.del_lon * std::cos((g.ul_lat - i * g.del_lat) * DEG) / g.del_lat;
    estimate_line(t, z, unit, g.num_lon, tn, options.flex, interval, row.value.data() + i * M,
                  row.weight.data() + i * M, row.lo.data() + i * M, row.hi.data() + i * M, 1);
  });
  parallel_for(g.num_lon, [&](int j) {
    auto [fp, fz] = fit_nodes(crossings.lon[j]);
    const std::size_t n = fp.size();
    std::vector<double> t(n), z(n);
    for (std::size_t k = 0; k < n; ++k) {
      t[n - 1 - k] = (g.ul_lat - fp[k]) / g.del_lat;
      z[n - 1 - k] = fz[k];
    }
    estimate_line(t, z, 1.0, g.num_lat, tn, options.flex, interval, col.value.data() + j,
                  col.weight.data() + j, col.lo.data() + j, col.hi.data() + j, M);
  });
  std::vector<float> out(N * M, NODATA);
  for (std::size_t k = 0; k < N * M; ++k) {
    const double w = static_cast<double>(row.weight[k]) + col.weight[k];
    if (w > 0) {
      double v = (static_cast<double>(row.value[k]) * row.weight[k] +
                  static_cast<double>(col.value[k]) * col.weight[k]) / w;
      const double l = std::max(row.lo[k], col.lo[k]), u = std::min(row.hi[k], col.hi[k]);
      if (tn.clamp >= 2 && l <= u) {
        if (tn.clamp == 3) {
          if (v < l) v = l + std::min(u - l, l - v) * tn.refl;
          if (v > u) v = u - std::min(u - l, v - u) * tn.refl;
        }
        v = std::clamp(v, l, u);
      }
      out[k] = static_cast<float>(v);
    }
  }
  return out;
}
