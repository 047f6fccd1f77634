// The profile spline editor: one profile full screen (position along the line against
// Z), the crossings joined by straight lines and overlaid with the tension spline, whose
// overshoots are drawn in a warning colour; its own button menu labels the Z values,
// reads off crossings and spline values, and refits the spline tighter.
#pragma once

#include <cstdint>

// Plot geometry, pixels: positions map onto columns 32..608, Z onto rows 24..456.
constexpr int PLOT_X0 = 32;
constexpr int PLOT_Y0 = 24;
constexpr int PLOT_W = 576;
constexpr int PLOT_H = 432;
constexpr int CURVE_SAMPLES = 577;  // spline positions of one drawn curve, both ends

// Half-width of the range given to positions or Z values that are all equal (where the
// mapping would divide by zero): 1.0, or a thousandth of the value when that is larger,
// so that the two ends stay apart in float.
float flat_range_half(float value);

// Where the curve's samples lie along the line: CURVE_SAMPLES positions from the lowest
// shown crossing over the range of the shown ones (a range of width 0 widened as above).
struct CurveSpan {
  float posmin = 0, posrange = 0;  // degrees
  float sample(int j) const;       // position of sample j, 0..CURVE_SAMPLES-1
};
CurveSpan curve_span(const float* pos, std::int16_t n);

// Runs the view until Return. pos and z hold n crossings sorted by position; equal
// crossings are merged in place (separate_duplicates), and the fit nodes go to fit_pos
// and fit_z. Uses DelZ as the bracket tolerance and leaves profile_y2 with the last fit.
void profile_editor(std::int16_t n, float* pos, float* z, const char* title);
