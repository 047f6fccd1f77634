/*
 * Each mark prints the time since the one before and becomes the new base. While telling is off
 * the bases stay put.
 */
#include "host/phase_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace host::phases {

namespace {

using Clock = std::chrono::steady_clock;

// From the program's load.
Clock::time_point last_mark = Clock::now();
std::clock_t last_cpu = 0;
const char* teller = nullptr;

}  // namespace

// Only the first character is tested, so "01" is off too. The program pointer is kept, not copied.
void tell_if(const char* name, const char* program) {
  const char* v = std::getenv(name);
  teller = v && *v && *v != '0' ? program : nullptr;
}

bool told() { return teller != nullptr; }

void mark(const char* step) {
  if (!told()) return;
  const Clock::time_point now = Clock::now();
  const std::clock_t cpu = std::clock();
  // Processor time sums the threads, so it can exceed wall time.
  std::fprintf(stderr, "%s: phase %-28s %8.2f ms  %8.1f ms processor\n", teller, step,
               std::chrono::duration<double, std::milli>(now - last_mark).count(),
               static_cast<double>(cpu - last_cpu) * 1e3 / CLOCKS_PER_SEC);
  last_mark = now;
  last_cpu = cpu;
}

}  // namespace host::phases
