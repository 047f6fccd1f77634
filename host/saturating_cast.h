// Float-to-integer conversion of screen positions: truncation toward zero that
// saturates at the integer's limits instead of overflowing; NaN becomes the minimum.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

template <typename Int>
constexpr Int saturating_cast(double v) {
  using L = std::numeric_limits<Int>;
  if (!(v >= static_cast<double>(L::min()))) return L::min();  // also NaN
  if (v >= static_cast<double>(L::max())) return L::max();
  return static_cast<Int>(v);
}
