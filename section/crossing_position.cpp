/*
 * Interpolates linearly along one edge; the two functions differ only in the order of operations,
 * which can change the rounding, so neither replaces the other.
 */
#include "section/crossing_position.h"

float lat_line_position(float pa, float pb, float a, float b, float x) {
  const long double pa_ = pa, pb_ = pb, a_ = a, b_ = b, x_ = x;
  return static_cast<float>(pb_ + (b_ - pb_) / (a_ - pa_) * (x_ - pa_));
}

float lon_line_position(float pa, float pb, float a, float b, float x) {
  const long double pa_ = pa, pb_ = pb, a_ = a, b_ = b, x_ = x;
  return static_cast<float>(pb_ + (x_ - pa_) / (a_ - pa_) * (b_ - pb_));
}
