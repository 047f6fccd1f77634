/*
 * Reads whole words as numbers with std::from_chars, which ignores the locale.
 */
#include "cli/validators.h"

#include <charconv>
#include <cmath>

namespace cli {

bool finite_number(std::string_view text, double& out) {
  // from_chars takes no leading '+', so it is dropped here, except in "+-5", which would otherwise
  // pass as -5.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // ptr == end refuses "5x"; isfinite refuses "inf" and "nan", which from_chars reads.
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool whole_number(std::string_view text, long lo, long hi, int& out) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  long v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // out is left alone on failure. The cast below relies on lo and hi lying within int.
  if (ec != std::errc() || ptr != end || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace cli
