/*
 * Finds the lowest and highest position, widens a range of no width, and spaces the samples evenly
 * from the lowest.
 */
#include "section/curve_span.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float SAMPLE_STEP = 0.0017361111f;  // 1/576 as the curve's samples take it

}  // namespace

float flat_range_half(float value) {
  return std::max(1.0f, std::fabs(value) * 1.0e-3f);
}

void widen_flat(float& lo, float& hi) {
  if (hi > lo) return;
  // A single value of 5 becomes 4 to 6, and 2000 becomes about 1998 to 2002.
  const float half = flat_range_half(lo);
  lo -= half;
  hi += half;
}

float CurveSpan::sample(int j) const {
  return static_cast<float>(j) * SAMPLE_STEP * posrange + posmin;
}

CurveSpan curve_span(const float* pos, std::int16_t n) {
  float lo = 1.0e30f, hi = -1.0e30f;
  for (int i = 0; i < n; ++i) {
    lo = std::min(lo, pos[i]);
    hi = std::max(hi, pos[i]);
  }
  widen_flat(lo, hi);
  return {lo, hi - lo};
}
