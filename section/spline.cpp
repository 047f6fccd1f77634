// The classic tridiagonal solution of the natural cubic spline, with the flexibility
// factor folded into every step of the forward sweep (so a factor between 0 and 1 is
// not simply a scaled natural spline). Every stored value is a 32-bit float and every
// expression keeps its written form: float arithmetic where only floats meet, double
// where a double constant takes part. Contraction into fused multiply-adds is off for
// this library, so the results are the same on every machine.
#include "section/spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "host/failure.h"

// Curve samples four at a time in SSE2 lanes (every x86-64); ISOCHECK_SPLINE_PORTABLE
// builds the one-at-a-time path alone, as elsewhere.
#if defined(__SSE2__) && !defined(ISOCHECK_SPLINE_PORTABLE)
#define SPLINE_FOUR_LANES 1
#include <emmintrin.h>
#else
#define SPLINE_FOUR_LANES 0
#endif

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

// The bisection's bracket without bisecting, for samples mostly in increasing order: from
// the last sample's bracket forward, and not searched again while the samples stay
// between its nodes (lo <= x < hi). Only for nodes that never decrease.
class BracketWalk {
 public:
  BracketWalk(const float* xa, int n)
      : xa_(xa),
        n_(n),
        last_(n - 2),
        last_zero_(xa[n - 2] == xa[n - 1]),
        end_(std::nextafter(xa[n - 1], std::numeric_limits<float>::infinity())) {}

  // Whether the nodes hold x (never for NaN).
  bool holds(float x) const { return x >= xa_[0] && x <= xa_[n_ - 1]; }

  // The lower node of x's bracket; x must be held. A zero-width bracket throws.
  int node(float x) {
    if (x >= lo_ && x < hi_) return klo_;
    if (xa_[klo_] > x) klo_ = 0;
    int steps = 0;
    while (klo_ < last_ && xa_[klo_ + 1] <= x && steps < WALK_STEPS) {
      ++klo_;
      ++steps;
    }
    if (klo_ < last_ && xa_[klo_ + 1] <= x) {
      klo_ = static_cast<int>(std::upper_bound(xa_ + klo_ + 1, xa_ + last_ + 1, x) - xa_) - 1;
    }
    // The walk ends at the last node at or below x, so only the last bracket, clipped
    // there, can be zero wide.
    if (klo_ == last_ && last_zero_) bad_nodes();
    lo_ = xa_[klo_];
    hi_ = klo_ < last_ ? xa_[klo_ + 1] : end_;  // the last bracket holds its top node
    return klo_;
  }

  // The bracket node(x) returns without searching.
  int current() const { return klo_; }
  float lo() const { return lo_; }
  float hi() const { return hi_; }

 private:
  const float* xa_;
  int n_, last_;
  bool last_zero_;
  float end_;
  int klo_ = 0;
  float lo_ = std::numeric_limits<float>::infinity(), hi_ = -lo_;  // nothing yet
};

// splint_bracket's value, distance and verdict at x between the nodes klo and klo + 1.
[[gnu::always_inline]] inline void sample_at(const float* xa, const float* ya, const float* y2,
                                             int klo, float x, float tol, CurveSample& s) {
  const int khi = klo + 1;
  const float h = xa[khi] - xa[klo];
  const Bracket br{klo, khi, h, (xa[khi] - x) / h, (x - xa[klo]) / h};
  s.value = evaluate(ya, y2, br);
  s.verdict = judge(xa, ya, br, x, s.value, s.dist, tol);
}

// The sample at x, in s, as splint_bracket gives it.
[[gnu::always_inline]] inline void sample(const float* xa, const float* ya, const float* y2,
                                          std::int16_t n, BracketWalk& walk, float x, float tol,
                                          CurveSample& s) {
  if (walk.holds(x)) {
    sample_at(xa, ya, y2, walk.node(x), x, tol, s);
  } else {  // outside, or not a number
    s.verdict = splint_bracket(xa, ya, y2, n, x, s.value, s.dist, tol);
  }
}

#if SPLINE_FOUR_LANES

// Four brackets, one in each lane: the positions and Z of their ends, their widths, the
// second derivatives at the ends and the squared widths widened to double (low and high
// two lanes apart), and which are flat.
struct Ends4 {
  __m128 xlo, xhi, ylo, yhi, h, flat;
  __m128d d2lo_low, d2lo_high, d2hi_low, d2hi_high, hh_low, hh_high;
};

// The low and the high two lanes widened to double.
inline __m128d low_pd(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128d high_pd(__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }

// Lane j of lo holds p[k[j]], of hi p[k[j] + 1].
[[gnu::always_inline]] inline void pairs(const float* p, const int* k, __m128& lo, __m128& hi) {
  const auto pair = [p](int i) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)));
  };
  const __m128 t01 = _mm_unpacklo_ps(pair(k[0]), pair(k[1]));
  const __m128 t23 = _mm_unpacklo_ps(pair(k[2]), pair(k[3]));
  lo = _mm_movelh_ps(t01, t23);
  hi = _mm_movehl_ps(t23, t01);
}

[[gnu::always_inline]] inline Ends4 gather_ends(const float* xa, const float* ya, const float* y2,
                                                const int* k) {
  Ends4 e;
  pairs(xa, k, e.xlo, e.xhi);
  pairs(ya, k, e.ylo, e.yhi);
  __m128 d2lo, d2hi;
  pairs(y2, k, d2lo, d2hi);
  e.h = _mm_sub_ps(e.xhi, e.xlo);
  e.flat = _mm_cmpeq_ps(e.ylo, e.yhi);
  e.d2lo_low = low_pd(d2lo);
  e.d2lo_high = high_pd(d2lo);
  e.d2hi_low = low_pd(d2hi);
  e.d2hi_high = high_pd(d2hi);
  const __m128 hh = _mm_mul_ps(e.h, e.h);
  e.hh_low = low_pd(hh);
  e.hh_high = high_pd(hh);
  return e;
}

// The one bracket of klo in every lane, worked out once for all the samples in it.
[[gnu::always_inline]] inline Ends4 same_ends(const float* xa, const float* ya, const float* y2,
                                              int klo) {
  const float h = xa[klo + 1] - xa[klo];
  const __m128d d2lo = _mm_set1_pd(y2[klo]), d2hi = _mm_set1_pd(y2[klo + 1]);
  const __m128d hh = _mm_set1_pd(h * h);
  const __m128 ylo = _mm_set1_ps(ya[klo]), yhi = _mm_set1_ps(ya[klo + 1]);
  return {_mm_set1_ps(xa[klo]), _mm_set1_ps(xa[klo + 1]), ylo, yhi, _mm_set1_ps(h),
          _mm_cmpeq_ps(ylo, yhi), d2lo, d2lo, d2hi, d2hi, hh, hh};
}

// Where mask, a, else b.
inline __m128 pick(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// sample_at for four samples in a row, one in each lane of x, into out[0..3]: the same
// operations in the same order, each exactly rounded, so every lane has the scalar
// result's bits.
[[gnu::always_inline]] inline void samples_at4(const Ends4& e, __m128 x, float tol,
                                               CurveSample* out) {
  const __m128 from_lo = _mm_sub_ps(x, e.xlo), to_hi = _mm_sub_ps(e.xhi, x);
  const __m128 a = _mm_div_ps(to_hi, e.h);
  const __m128 b = _mm_div_ps(from_lo, e.h);
  // curve_value, two lanes at a time where it works in double.
  const __m128 ends_sum = _mm_add_ps(_mm_mul_ps(a, e.ylo), _mm_mul_ps(b, e.yhi));
  const __m128 aa = _mm_mul_ps(a, a), bb = _mm_mul_ps(b, b);
  const __m128d one = _mm_set1_pd(1.0), sixth = _mm_set1_pd(0.16666666666666666);
  const auto curve = [&](auto wide, __m128d d2lo, __m128d d2hi, __m128d hh) {
    const __m128d at_lo = _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(wide(aa), one), wide(a)), d2lo);
    const __m128d at_hi = _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(wide(bb), one), wide(b)), d2hi);
    const __m128d bend = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(at_lo, at_hi), hh), sixth);
    return _mm_cvtpd_ps(_mm_add_pd(wide(ends_sum), bend));
  };
  const __m128 value = _mm_movelh_ps(curve(low_pd, e.d2lo_low, e.d2hi_low, e.hh_low),
                                     curve(high_pd, e.d2lo_high, e.d2hi_high, e.hh_high));
  // judge. The flat bracket's distance times 100 is a float times 100 taken in double:
  // the product is exact there, so rounding it to float is the float product.
  const __m128 nearer = _mm_min_ps(to_hi, from_lo);  // to_hi where to_hi < from_lo
  const __m128 flat = e.flat;
  const __m128 dist = pick(flat, _mm_mul_ps(nearer, _mm_set1_ps(100.0f)), nearer);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 near_flat =
      _mm_cmple_ps(_mm_and_ps(_mm_sub_ps(value, e.ylo), magnitude), _mm_set1_ps(tol));
  // Rising and falling brackets each hold only their own values; a NaN end holds none.
  const __m128 rising = _mm_and_ps(_mm_cmple_ps(e.ylo, value), _mm_cmple_ps(value, e.yhi));
  const __m128 falling = _mm_and_ps(_mm_cmple_ps(e.yhi, value), _mm_cmple_ps(value, e.ylo));
  const __m128i inside =
      _mm_castps_si128(pick(flat, near_flat, _mm_or_ps(rising, falling)));  // all ones or 0
  // 1 or -1 in each lane's low 16 bits (the verdict; the high half is the padding).
  const __m128 verdict = _mm_castsi128_ps(
      _mm_sub_epi32(_mm_and_si128(inside, _mm_set1_epi32(2)), _mm_set1_epi32(1)));
  // Three stores of value, dist, verdict and padding in turn.
  const __m128 v0d0v1d1 = _mm_unpacklo_ps(value, dist);
  const __m128 v2d2v3d3 = _mm_unpackhi_ps(value, dist);
  const __m128 r0r1v1v1 = _mm_shuffle_ps(verdict, value, _MM_SHUFFLE(1, 1, 1, 0));
  const __m128 d1d1r1r1 = _mm_shuffle_ps(dist, verdict, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 r2r2v3v3 = _mm_shuffle_ps(verdict, value, _MM_SHUFFLE(3, 3, 2, 2));
  const __m128 d3d3r3r3 = _mm_shuffle_ps(dist, verdict, _MM_SHUFFLE(3, 3, 3, 3));
  float* to = reinterpret_cast<float*>(out);
  _mm_storeu_ps(to, _mm_shuffle_ps(v0d0v1d1, r0r1v1v1, _MM_SHUFFLE(2, 0, 1, 0)));
  _mm_storeu_ps(to + 4, _mm_shuffle_ps(d1d1r1r1, v2d2v3d3, _MM_SHUFFLE(1, 0, 2, 0)));
  _mm_storeu_ps(to + 8, _mm_shuffle_ps(r2r2v3v3, d3d3r3r3, _MM_SHUFFLE(2, 0, 2, 0)));
}

// The stores of four samples in a row above assume this layout.
static_assert(sizeof(CurveSample) == 12 && offsetof(CurveSample, dist) == 4 &&
              offsetof(CurveSample, verdict) == 8);

#endif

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
  BracketWalk walk(xa, n);
  int j = 0;
#if SPLINE_FOUR_LANES
  // Four samples at a time: all in the last one's bracket (the usual case between
  // nodes farther apart than the samples), or each in its own.
  for (; j + 4 <= count; j += 4) {
    __m128 x = _mm_loadu_ps(xs + j);
    const __m128 lo = _mm_set1_ps(walk.lo()), hi = _mm_set1_ps(walk.hi());
    const auto held = [lo, hi](__m128 v) {
      return _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(lo, v), _mm_cmplt_ps(v, hi))) == 0xf;
    };
    if (held(x)) {
      const Ends4 e = same_ends(xa, ya, y2, walk.current());
      for (;;) {
        samples_at4(e, x, tol, samples + j);
        if (j + 8 > count) break;
        x = _mm_loadu_ps(xs + j + 4);
        if (!held(x)) break;
        j += 4;
      }
      continue;
    }
    bool all_held = true;
    for (int i = 0; i < 4; ++i) all_held &= walk.holds(xs[j + i]);
    if (!all_held) {
      for (int i = 0; i < 4; ++i) sample(xa, ya, y2, n, walk, xs[j + i], tol, samples[j + i]);
      continue;
    }
    alignas(16) int k[4];
    for (int i = 0; i < 4; ++i) k[i] = walk.node(xs[j + i]);
    samples_at4(gather_ends(xa, ya, y2, k), x, tol, samples + j);
  }
#endif
  for (; j < count; ++j) sample(xa, ya, y2, n, walk, xs[j], tol, samples[j]);
}
