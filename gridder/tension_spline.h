// The spline under tension through the crossings of one grid line: between nodes a
// blend of the natural cubic spline and the straight line, the more tension the
// straighter (Schweikert's spline, in the form Cline gives it). Its second
// derivatives at the nodes come from one tridiagonal solve with natural ends.
#pragma once

#include <cmath>
#include <vector>

class TensionSpline {
 public:
  // t strictly increasing, at least two nodes; sigma[k] is the tension of the interval
  // from t[k] to t[k + 1], per unit of t: 0 gives the cubic spline's interval, infinity
  // the straight line.
  void fit(std::vector<double> t, std::vector<double> z, std::vector<double> sigma);

  // The value in interval k (t[k] <= x <= t[k + 1]).
  double value(int k, double x) const;

  const std::vector<double>& t() const { return t_; }
  const std::vector<double>& z() const { return z_; }

 private:
  // What one interval's values need beside its nodes.
  struct Interval {
    double s;      // tension
    double grow;   // exp(s h), or 0 where the sinh terms are not used
    double scale;  // 1 / (2 s^2 sinh(s h))
  };

  std::vector<double> t_, z_;
  std::vector<Interval> interval_;
  std::vector<double> m_;  // second derivatives at the nodes
};
