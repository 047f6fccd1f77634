// With sigma the tension and h the width of an interval, the curve there is
//   z(x) = (m0 sinh(s (t1 - x)) + m1 sinh(s (x - t0))) / (s^2 sinh(s h))
//          + (z0 - m0 / s^2) (t1 - x) / h + (z1 - m1 / s^2) (x - t0) / h,
// m0 and m1 its second derivatives at the ends. Equal slopes at every inner node give
//   e[k-1] m[k-1] + (d[k-1] + d[k]) m[k] + e[k] m[k+1] = slope[k] - slope[k-1],
// e = (1 - sh / sinh(sh)) / (s^2 h) and d = (sh coth(sh) - 1) / (s^2 h), which tend to
// the cubic spline's h/6 and h/3 as the tension goes to 0 (their series there).
#include "gridder/tension_spline.h"

#include <cmath>

namespace {

struct Coefficients {
  double e, d;  // off-diagonal and diagonal share of one interval
};

Coefficients coefficients(double h, double s) {
  const double x = s * h;
  if (x < 1e-2) {
    const double x2 = x * x;
    return {h * (1.0 / 6.0 - 7.0 / 360.0 * x2), h * (1.0 / 3.0 - x2 / 45.0)};
  }
  const double f = 1.0 / (s * x);
  if (x > 40.0) return {f * (1.0 - 2.0 * x * std::exp(-x)), f * (x - 1.0)};
  return {f * (1.0 - x / std::sinh(x)), f * (x / std::tanh(x) - 1.0)};
}

// sinh(s u) / (s^2 sinh(s h)) for 0 <= u <= h and s h >= 1e-2, without overflow.
double sinh_ratio(double u, double h, double s) {
  const double x = s * h;
  if (x > 40.0) {
    return std::exp(s * (u - h)) * (1.0 - std::exp(-2.0 * s * u)) / (s * s);
  }
  return std::sinh(s * u) / (s * s * std::sinh(x));
}

}  // namespace

void TensionSpline::fit(std::span<const double> t, std::span<const double> z,
                        std::span<const double> sigma) {
  t_ = t;
  z_ = z;
  sigma_ = sigma;
  const std::size_t n = t.size();
  m_.assign(n, 0.0);
  work_.assign(n, 0.0);
  if (n < 3) return;
  // Forward sweep of the tridiagonal system (diagonally dominant: no pivoting).
  std::vector<double>& c = work_;  // the sweep's modified superdiagonal
  Coefficients prev = coefficients(t[1] - t[0], sigma[0]);
  double prev_slope = (z[1] - z[0]) / (t[1] - t[0]);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const double h = t[k + 1] - t[k];
    const Coefficients cur = coefficients(h, sigma[k]);
    const double slope = (z[k + 1] - z[k]) / h;
    const double diag = prev.d + cur.d - (k > 1 ? prev.e * c[k - 1] : 0.0);
    c[k] = cur.e / diag;
    m_[k] = (slope - prev_slope - (k > 1 ? prev.e * m_[k - 1] : 0.0)) / diag;
    prev = cur;
    prev_slope = slope;
  }
  for (std::size_t k = n - 2; k >= 1; --k) m_[k] -= c[k] * m_[k + 1];
}

double TensionSpline::value(int k, double x) const {
  const double t0 = t_[k], t1 = t_[k + 1];
  const double h = t1 - t0;
  const double s = sigma_[k];
  const double a = (t1 - x) / h;
  const double b = (x - t0) / h;
  const double m0 = m_[k], m1 = m_[k + 1];
  if (s * h < 1e-2) {
    // The cubic spline (the tension's own limit).
    return a * z_[k] + b * z_[k + 1] + ((a * a * a - a) * m0 + (b * b * b - b) * m1) * (h * h) / 6.0;
  }
  const double s2 = s * s;
  return m0 * sinh_ratio(t1 - x, h, s) + m1 * sinh_ratio(x - t0, h, s) + (z_[k] - m0 / s2) * a +
         (z_[k + 1] - m1 / s2) * b;
}
