/*
 * Tells how many threads are worth starting on Linux: the affinity mask sets the ceiling, the load
 * file's running count lowers it, and the ceiling stands when that file gives no usable count.
 */
#include "host/cpu_cores.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace host {

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}

int idle_cores() {
  const int usable = usable_cores();
  // The fourth field of /proc/loadavg: running/total.
  std::FILE* f = std::fopen("/proc/loadavg", "re");
  if (f == nullptr) return usable;
  double a = 0, b = 0, c = 0;
  int running = 0, total = 0;
  const bool read = std::fscanf(f, "%lf %lf %lf %d/%d", &a, &b, &c, &running, &total) == 5;
  std::fclose(f);
  if (!read || running < 1) return usable;
  const unsigned all = std::thread::hardware_concurrency();
  const int online = all > 0 ? static_cast<int>(all) : usable;
  // With 8 online, 4 usable and 6 running, 8 - 5 gives 3; with 2 running, 7 is cut to 4.
  return std::clamp(online - (running - 1), 1, usable);
}

}  // namespace host
