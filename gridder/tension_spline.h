// The spline under tension through the crossings of one grid line: between nodes a
// blend of the natural cubic spline and the straight line, the more tension the
// straighter (Schweikert's spline, in the form Cline gives it). Its second
// derivatives at the nodes come from one tridiagonal solve, natural ends.
#pragma once

#include <span>
#include <vector>

class TensionSpline {
 public:
  // t strictly increasing, at least two nodes; sigma[k] is the tension of the interval
  // from t[k] to t[k + 1], per unit of t (0 there: the cubic spline's own interval).
  void fit(std::span<const double> t, std::span<const double> z, std::span<const double> sigma);
  // The value in interval k (t[k] <= x <= t[k + 1]).
  double value(int k, double x) const;

 private:
  std::span<const double> t_, z_, sigma_;
  std::vector<double> m_;     // second derivatives at the nodes
  std::vector<double> work_;  // the sweep's factors
};
