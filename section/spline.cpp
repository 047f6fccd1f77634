// The classic tridiagonal solution of the natural cubic spline, with the flexibility
// factor folded into every step of the forward sweep (so a factor between 0 and 1 is
// not simply a scaled natural spline). Every stored value is a 32-bit float and every
// expression keeps its written form: float arithmetic where only floats meet, double
// where a double constant takes part. Contraction into fused multiply-adds is off for
// this library, so the results are the same on every machine.
#include "section/spline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/failure.h"

namespace {

[[noreturn]] void bad_nodes() {
  throw host::Failure("Bad XA input to routine 'splint()'\n\n");
}

// The forward sweep for a factor f, each step as written, with what the next step
// needs kept in registers: each step waits for the one before, so the chain of
// dependent operations is the time. The pivot is summed in float (a float sum taken in
// double and rounded back is the float sum itself); each interval's slope is worked out
// once and serves both of its nodes; with f = 1 the product by f is exact and left out.
template <bool SCALED>
void sweep(const float* xa, const float* ya, int n, float f, float* y2, float* u) {
  if (n < 3) return;
  float y2_prev = 0.0f, u_prev = 0.0f;
  float slope_prev = (ya[1] - ya[0]) / (xa[1] - xa[0]);
  for (int i = 1; i < n - 1; ++i) {
    const float sig = (xa[i] - xa[i - 1]) / (xa[i + 1] - xa[i - 1]);
    const float p = sig * y2_prev + 2.0f;
    y2_prev = static_cast<float>((sig - 1.0) / p);
    const float slope = (ya[i + 1] - ya[i]) / (xa[i + 1] - xa[i]);
    const float d = slope - slope_prev;
    slope_prev = slope;
    const double q = ((6.0 * d / (xa[i + 1] - xa[i - 1])) - sig * u_prev) / p;
    u_prev = static_cast<float>(SCALED ? q * f : q);
    y2[i] = y2_prev;
    u[i] = u_prev;
  }
}

}  // namespace

void spline(const float* xa, const float* ya, std::int16_t n, float* y2, float* work, float f) {
  if (n < 1) return;
  float* u = work;
  y2[0] = 0.0f;
  u[0] = 0.0f;
  if (f == 1.0f) {
    sweep<false>(xa, ya, n, f, y2, u);
  } else {
    sweep<true>(xa, ya, n, f, y2, u);
  }
  y2[n - 1] = 0.0f;
  float next = 0.0f;
  for (int k = n - 2; k >= 0; --k) next = y2[k] = y2[k] * next + u[k];
}

namespace {

struct Bracket {
  int klo, khi;
  float h, a, b;
};

// The bisection's probes of the last search and which way each went. A search over as
// many nodes takes the same steps as long as every probe goes the same way for its own
// x, and bisects on from the first that goes the other way: the same walk, without
// waiting on one load after another. The curve's samples come in order, so they part
// near the end. The result is the plain bisection's, whatever the nodes.
struct BisectionPath {
  int n = -1;
  int levels = 0;
  int probe[16] = {};   // 15 levels bisect 32767 nodes
  bool above[16] = {};  // the probed node lay above x
};
thread_local BisectionPath last_path;

// Bisection for the nodes around x, then the weights of the two ends. Inlined into both
// evaluators: the call would cost as much as the search's last steps.
[[gnu::always_inline]] inline Bracket find_bracket(const float* xa, std::int16_t n, float x) {
  BisectionPath& path = last_path;
  int klo = 0;
  int khi = n - 1;
  int level = 0;
  if (path.n == n) {
    for (; level < path.levels; ++level) {
      const bool above = xa[path.probe[level]] > x;
      if (above != path.above[level]) break;
      (above ? khi : klo) = path.probe[level];
    }
  }
  path.n = n;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    const bool above = xa[k] > x;
    path.probe[level] = k;
    path.above[level] = above;
    ++level;
    if (above) {
      khi = k;
    } else {
      klo = k;
    }
  }
  path.levels = level;
  // n < 1 has no nodes at all: as bad an input as two nodes at one position.
  if (khi < 0) bad_nodes();
  const float h = xa[khi] - xa[klo];
  if (h == 0.0f) bad_nodes();
  return {klo, khi, h, (xa[khi] - x) / h, (x - xa[klo]) / h};
}

// The curve between two nodes (Z lo and hi, second derivatives d2lo and d2hi) at the
// weights a and b of the ends, h apart.
[[gnu::always_inline]] inline float curve_value(float a, float b, float h, float lo, float hi,
                                                float d2lo, float d2hi) {
  return static_cast<float>(a * lo + b * hi +
                            ((a * a - 1.0) * a * d2lo + (b * b - 1.0) * b * d2hi) * (h * h) *
                                0.16666666666666666);
}

float evaluate(const float* ya, const float* y2, const Bracket& br) {
  return curve_value(br.a, br.b, br.h, ya[br.klo], ya[br.khi], y2[br.klo], y2[br.khi]);
}

}  // namespace

void splint(const float* xa, const float* ya, const float* y2, std::int16_t n, float x,
            float& out) {
  out = evaluate(ya, y2, find_bracket(xa, n, x));
}

namespace {

// splint_bracket's verdict on the value at x in the bracket br.
[[gnu::always_inline]] inline std::int16_t judge(const float* xa, const float* ya, const Bracket& br,
                                                float x, float out, float& dist, float tol) {
  const float lo = ya[br.klo];
  const float hi = ya[br.khi];
  dist = x - xa[br.klo];
  if (xa[br.khi] - x < dist) dist = xa[br.khi] - x;
  if (lo == hi) {
    dist = static_cast<float>(dist * 100.0);
    return std::fabs(out - lo) <= tol ? 1 : -1;
  }
  if (lo < hi) return (lo <= out && out <= hi) ? 1 : -1;
  return (hi <= out && out <= lo) ? 1 : -1;
}

// Positions that never decrease: the bisection then finds, for any x within the nodes,
// the last node at or before x (the one before the last node at most).
bool non_decreasing(const float* xa, int n) {
  bool ok = true;
  for (int i = 1; i < n; ++i) ok &= xa[i - 1] <= xa[i];
  return ok;
}

// Steps taken one node at a time before the search halves what is left.
constexpr int WALK_STEPS = 8;

}  // namespace

std::int16_t splint_bracket(const float* xa, const float* ya, const float* y2, std::int16_t n,
                            float x, float& out, float& dist, float tol) {
  if (n < 3 || x < xa[0] || x > xa[n - 1]) {
    out = NO_VALUE;
    dist = -1.0f;
    return 0;
  }
  const Bracket br = find_bracket(xa, n, x);
  out = evaluate(ya, y2, br);
  return judge(xa, ya, br, x, out, dist, tol);
}

void splint_bracket_all(const float* xa, const float* ya, const float* y2, std::int16_t n,
                        const float* xs, int count, CurveSample* samples, float tol) {
  if (n < 3 || !non_decreasing(xa, n)) {
    for (int j = 0; j < count; ++j) {
      CurveSample& s = samples[j];
      s.verdict = splint_bracket(xa, ya, y2, n, xs[j], s.value, s.dist, tol);
    }
    return;
  }
  // The bisection's bracket without bisecting: from the last sample's node forward.
  const int last = n - 2;
  int klo = 0;
  for (int j = 0; j < count; ++j) {
    const float x = xs[j];
    CurveSample& s = samples[j];
    if (!(x >= xa[0] && x <= xa[n - 1])) {  // outside, or not a number
      s.verdict = splint_bracket(xa, ya, y2, n, x, s.value, s.dist, tol);
      continue;
    }
    if (xa[klo] > x) klo = 0;
    int steps = 0;
    while (klo < last && xa[klo + 1] <= x && steps < WALK_STEPS) {
      ++klo;
      ++steps;
    }
    if (klo < last && xa[klo + 1] <= x) {
      klo = static_cast<int>(std::upper_bound(xa + klo + 1, xa + last + 1, x) - xa) - 1;
    }
    const int khi = klo + 1;
    const float h = xa[khi] - xa[klo];
    if (h == 0.0f) bad_nodes();
    const Bracket br{klo, khi, h, (xa[khi] - x) / h, (x - xa[klo]) / h};
    s.value = evaluate(ya, y2, br);
    s.verdict = judge(xa, ya, br, x, s.value, s.dist, tol);
  }
}
