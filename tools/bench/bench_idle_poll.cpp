// Idle CPU of the program's polling loop in a window: a 640x480 graphics mode, then
// pointer_poll and a release count in a loop, as a menu waits, with nobody at the
// controls. Prints the CPU time used as a percentage of one core.
//
//   bench_idle_poll [SECONDS]   (needs a display; tools/bench_idle_cpu.sh brings Xvfb)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "platform/backend.h"
#include "platform/interactive.h"
#include "platform/process.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  platform::set_backend(platform::make_interactive_backend());
  platform::install_signal_handlers();
  if (kit::svga_start(0) < 0) {
    std::fprintf(stderr, "bench_idle_poll: no display\n");
    platform::exit_program(1);
  }
  kit::set_mode(25);
  pointer_start(4);
  has_mouse = 4;

  using clock = std::chrono::steady_clock;
  auto poll_for = [](double s) {
    long polls = 0;
    const auto end = clock::now() + std::chrono::duration<double>(s);
    while (clock::now() < end) {
      int right = 0, left = 0, y = 0, x = 0, count = 0;
      pointer_poll(right, left, y, x);
      pointer_releases(0, count);
      ++polls;
    }
    return polls;
  };
  poll_for(1.0);  // the window opens and settles
  const double cpu0 = cpu_seconds();
  const auto t0 = clock::now();
  const long polls = poll_for(seconds);
  const double wall = std::chrono::duration<double>(clock::now() - t0).count();
  const double cpu = cpu_seconds() - cpu0;
  std::printf(
      "idle polling loop in a 640x480 window: %.1f%% of one core over %.1f s (%.0f polls/s)\n",
      100.0 * cpu / wall, wall, static_cast<double>(polls) / wall);
  std::fflush(stdout);
  platform::exit_program(0);
}
