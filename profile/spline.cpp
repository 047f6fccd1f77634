// The classic tridiagonal solution of the natural cubic spline, with the flexibility
// factor folded into every step of the forward sweep (so a factor between 0 and 1 is
// not simply a scaled natural spline). Every stored value is a 32-bit float and every
// expression keeps its written form: float arithmetic where only floats meet, double
// where a double constant takes part. Contraction into fused multiply-adds is off for
// this library, so the results are the same on every machine.
#include "profile/spline.h"

#include <cmath>

#include "graphics/video.h"

float spline_flex = 1.0f;

void spline(const float* xa, const float* ya, std::int16_t n, float* y2, float* work) {
  if (n < 1) return;
  const float f = spline_flex;
  float* u = work;
  y2[0] = 0.0f;
  u[0] = 0.0f;
  for (int i = 1; i < n - 1; ++i) {
    const float sig = (xa[i] - xa[i - 1]) / (xa[i + 1] - xa[i - 1]);
    const float p = static_cast<float>(sig * y2[i - 1] + 2.0);
    y2[i] = static_cast<float>((sig - 1.0) / p);
    const float d =
        (ya[i + 1] - ya[i]) / (xa[i + 1] - xa[i]) - (ya[i] - ya[i - 1]) / (xa[i] - xa[i - 1]);
    u[i] = static_cast<float>(((6.0 * d / (xa[i + 1] - xa[i - 1])) - sig * u[i - 1]) / p * f);
  }
  y2[n - 1] = 0.0f;
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

namespace {

struct Bracket {
  int klo, khi;
  float h, a, b;
};

// Bisection for the nodes around x, then the weights of the two ends.
Bracket find_bracket(const float* xa, std::int16_t n, float x) {
  int klo = 0;
  int khi = n - 1;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (xa[k] > x) {
      khi = k;
    } else {
      klo = k;
    }
  }
  // n < 1 has no nodes at all: as bad an input as two nodes at one position.
  if (khi < 0) fail_in_text_mode("Bad XA input to routine 'splint()'\n\n");
  const float h = xa[khi] - xa[klo];
  if (h == 0.0f) fail_in_text_mode("Bad XA input to routine 'splint()'\n\n");
  return {klo, khi, h, (xa[khi] - x) / h, (x - xa[klo]) / h};
}

float evaluate(const float* ya, const float* y2, const Bracket& br) {
  const float a = br.a;
  const float b = br.b;
  const float h = br.h;
  return static_cast<float>(a * ya[br.klo] + b * ya[br.khi] +
                            ((a * a - 1.0) * a * y2[br.klo] + (b * b - 1.0) * b * y2[br.khi]) *
                                (h * h) * 0.16666666666666666);
}

}  // namespace

void splint(const float* xa, const float* ya, const float* y2, std::int16_t n, float x,
            float& out) {
  out = evaluate(ya, y2, find_bracket(xa, n, x));
}

std::int16_t splint_bracket(const float* xa, const float* ya, const float* y2, std::int16_t n,
                            float x, float& out, float& dist, float tol) {
  if (n < 3 || x < xa[0] || x > xa[n - 1]) {
    out = NO_VALUE;
    dist = -1.0f;
    return 0;
  }
  const Bracket br = find_bracket(xa, n, x);
  out = evaluate(ya, y2, br);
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
