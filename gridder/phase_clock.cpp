/*
 * Times a run's steps by printing to stderr the milliseconds since a shared last mark, which each
 * mark then moves forward.
 */
#include "gridder/phase_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace gridder_phases {

namespace {

using Clock = std::chrono::steady_clock;

// From the program's load.
Clock::time_point last_mark = Clock::now();

}  // namespace

bool told() {
  static const bool on = [] {
    const char* v = std::getenv("ISOCHECK_GRIDDER_PHASES");
    // Unset, empty or starting with 0 is off, so "01" is off too.
    return v && *v && *v != '0';
  }();
  return on;
}

void mark(const char* step) {
  if (!told()) return;
  const Clock::time_point now = Clock::now();
  std::fprintf(stderr, "gridder: phase %-28s %8.2f ms\n", step,
               std::chrono::duration<double, std::milli>(now - last_mark).count());
  // Taken before the print, so printing counts towards the next step.
  last_mark = now;
}

}  // namespace gridder_phases
