// The range rules every batch program holds a value to, wherever it is accepted.
#pragma once

#include <string_view>

namespace cli {

// The spline's flexibility: 0 straight lines between crossings, 1 the natural spline.
constexpr double FLEX_MIN = 0.0;
constexpr double FLEX_MAX = 1.0;
inline bool flexibility_ok(double v) {
  return v >= FLEX_MIN && v <= FLEX_MAX;
}

// The whole word is a finite number in decimal (a leading '+' allowed), as strtod reads it
// but with nothing around it.
bool finite_number(std::string_view text, double& out);
// The whole word is a whole number in decimal from lo to hi.
bool whole_number(std::string_view text, long lo, long hi, int& out);

}  // namespace cli
