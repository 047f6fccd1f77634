// With s the tension and h the width of an interval, the curve there is
//   z(x) = (m0 sinh(s (t1 - x)) + m1 sinh(s (x - t0))) / (s^2 sinh(s h))
//          + (z0 - m0 / s^2) (t1 - x) / h + (z1 - m1 / s^2) (x - t0) / h,
// m0 and m1 its second derivatives at the ends. Equal slopes at every inner node give
//   e[k-1] m[k-1] + (d[k-1] + d[k]) m[k] + e[k] m[k+1] = slope[k] - slope[k-1],
// e = (1 - sh / sinh(sh)) / (s^2 h) and d = (sh coth(sh) - 1) / (s^2 h), which tend to
// the cubic spline's h/6 and h/3 as the tension goes to 0 (their series there) and to
// 0 and 1/s as it grows. An interval of infinite tension is a straight line and passes
// no bending on to its neighbours.
#include "gridder/tension_spline.h"

#include <utility>

namespace {

constexpr double SMALL = 0.05;  // below this s h series in s h serve
constexpr double LARGE = 40.0;  // above it sinh and cosh are exponentials

struct Coefficients {
  double e, d;  // off-diagonal and diagonal share of one interval
};

// e and d of an interval, and its constants for value(): one exponential serves all.
Coefficients coefficients(double h, double s, double& grow, double& scale) {
  grow = 0;
  scale = 0;
  if (std::isinf(s)) return {0.0, 0.0};
  const double x = s * h;
  if (x < SMALL) {
    const double x2 = x * x;
    return {h * (1.0 / 6.0 - x2 * (7.0 / 360.0 - x2 * 31.0 / 15120.0)),
            h * (1.0 / 3.0 - x2 * (1.0 / 45.0 - x2 * 2.0 / 945.0))};
  }
  const double f = 1.0 / (s * x);
  if (x > LARGE) return {f * (1.0 - 2.0 * x * std::exp(-x)), f * (x - 1.0)};
  const double u = std::expm1(x);
  const double sinh = (u + u / (u + 1.0)) / 2.0;
  const double cosh = sinh + 1.0 / (u + 1.0);
  grow = u + 1.0;
  scale = 1.0 / (2.0 * s * s * sinh);
  return {f * (1.0 - x / sinh), f * (x * cosh / sinh - 1.0)};
}

}  // namespace

void TensionSpline::fit(std::vector<double> t, std::vector<double> z, std::vector<double> sigma) {
  t_ = std::move(t);
  z_ = std::move(z);
  const std::size_t n = t_.size();
  interval_.resize(sigma.size());
  std::vector<Coefficients> co(sigma.size());
  for (std::size_t k = 0; k < sigma.size(); ++k) {
    Interval& iv = interval_[k];
    iv.s = sigma[k];
    co[k] = coefficients(t_[k + 1] - t_[k], iv.s, iv.grow, iv.scale);
  }
  m_.assign(n, 0.0);
  if (n < 3) return;
  // Thomas's sweep: the system is diagonally dominant. A row whose two intervals are both
  // straight has no bending to solve for: its m stays 0.
  std::vector<double> c(n, 0.0);
  Coefficients prev = co[0];
  double prev_slope = (z_[1] - z_[0]) / (t_[1] - t_[0]);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const double h = t_[k + 1] - t_[k];
    const Coefficients cur = co[k];
    const double slope = (z_[k + 1] - z_[k]) / h;
    const double diag = prev.d + cur.d - prev.e * c[k - 1];
    if (diag > 0) {
      c[k] = cur.e / diag;
      m_[k] = (slope - prev_slope - prev.e * m_[k - 1]) / diag;
    }
    prev = cur;
    prev_slope = slope;
  }
  for (std::size_t k = n - 2; k >= 1; --k) m_[k] -= c[k] * m_[k + 1];
}

double TensionSpline::value(int k, double x) const {
  const double t0 = t_[k], t1 = t_[k + 1];
  const double h = t1 - t0;
  const Interval& iv = interval_[k];
  const double s = iv.s;
  const double a = (t1 - x) / h;
  const double b = (x - t0) / h;
  if (std::isinf(s)) return a * z_[k] + b * z_[k + 1];
  const double m0 = m_[k], m1 = m_[k + 1];
  const double x2 = s * h * s * h;
  if (x2 < SMALL * SMALL) {
    // (sinh(a s h) / sinh(s h) - a) / s^2 to second order in s h: the cubic's term first.
    const auto bend = [x2](double w) {
      const double w2 = w * w;
      return w * ((w2 - 1.0) / 6.0 + x2 * (w2 * w2 / 120.0 - w2 / 36.0 + 7.0 / 360.0));
    };
    return a * z_[k] + b * z_[k + 1] + (bend(a) * m0 + bend(b) * m1) * (h * h);
  }
  const double s2 = s * s;
  double near0, near1;  // sinh(s (t1 - x)) and sinh(s (x - t0)) over s^2 sinh(s h)
  if (iv.grow > 0) {
    // One exponential: e^(s (x - t0)) and e^(s h) give both sinh terms.
    const double e = std::exp(s * (x - t0));
    near1 = (e - 1.0 / e) * iv.scale;
    near0 = (iv.grow / e - e / iv.grow) * iv.scale;
  } else {
    // Past LARGE, sinh(s u) / sinh(s h) is e^(s (u - h)) (1 - e^(-2 s u)) to double precision.
    near0 = std::exp(-s * (x - t0)) * (1.0 - std::exp(-2.0 * s * (t1 - x))) / s2;
    near1 = std::exp(-s * (t1 - x)) * (1.0 - std::exp(-2.0 * s * (x - t0))) / s2;
  }
  return m0 * near0 + m1 * near1 + (z_[k] - m0 / s2) * a + (z_[k + 1] - m1 / s2) * b;
}
