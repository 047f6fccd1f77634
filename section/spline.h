// The tension spline: a cubic spline with natural ends whose bending is scaled by the
// flexibility (1 the natural spline, 0 straight lines between the nodes). Nodes are
// 32-bit floats with strictly increasing positions; spline() must run on the same nodes
// before either evaluator.
#pragma once

#include <cstdint>

// The natural spline: the profile editor's fit until Tighten asks for another.
constexpr float NATURAL_FLEX = 1.0f;

constexpr float NO_VALUE = -9999.0f;  // splint_bracket's value when it cannot evaluate

// Fills y2[0..n-1] with the second derivatives at the nodes (xa, ya) for the flexibility
// flex; work holds n floats.
void spline(const float* xa, const float* ya, std::int16_t n, float* y2, float* work, float flex);

// The curve's value at x. A zero-width bracket throws a host::Failure with its message
// (shown from the text screen).
void splint(const float* xa, const float* ya, const float* y2, std::int16_t n, float x, float& out);

// The value at x, in out, and the distance to the nearer bracketing node, in dist (times
// 100 between nodes of equal Z). Returns 1 when the value stays within its bracket
// (within tol of a flat one), -1 when it does not, and 0 with NO_VALUE and dist -1 when
// n < 3 or x lies outside the nodes.
std::int16_t splint_bracket(const float* xa, const float* ya, const float* y2, std::int16_t n,
                            float x, float& out, float& dist, float tol);

// splint_bracket at each of count positions: the same values, distances and verdicts, in
// samples. Positions in increasing order (as a curve's samples are) cost no search.
struct CurveSample {
  float value, dist;
  std::int16_t verdict;
};
void splint_bracket_all(const float* xa, const float* ya, const float* y2, std::int16_t n,
                        const float* xs, int count, CurveSample* samples, float tol);
