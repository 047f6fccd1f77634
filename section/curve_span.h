// Where a profile's curve is sampled: the positions the profile editor draws the spline
// at, which the report's checks sample too, so both judge the same curve.
#pragma once

#include <cstdint>

constexpr int CURVE_SAMPLES = 577;  // spline positions of one drawn curve, both ends

// Half-width of the range given to positions or Z values that are all equal (where the
// mapping would divide by zero): 1.0, or a thousandth of the value when that is larger,
// so that the two ends stay apart in float.
float flat_range_half(float value);

// A range of width 0 becomes a fixed one around its single value.
void widen_flat(float& lo, float& hi);

// Where the curve's samples lie along the line: CURVE_SAMPLES positions from the lowest
// shown crossing over the range of the shown ones (a range of width 0 widened as above).
struct CurveSpan {
  float posmin = 0, posrange = 0;  // degrees
  float sample(int j) const;       // position of sample j, 0..CURVE_SAMPLES-1
};
CurveSpan curve_span(const float* pos, std::int16_t n);
