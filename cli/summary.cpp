/*
 * Prints formatted pieces and flushes each; a null stream swallows them.
 */
#include "cli/summary.h"

#include <cstdarg>

namespace cli {

void Summary::print(const char* format, ...) const {
  if (!out_) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out_, format, args);
  va_end(args);
  std::fflush(out_);
}

}  // namespace cli
