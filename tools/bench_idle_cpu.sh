#!/usr/bin/env bash
# CPU used by the program's polling loop in a window with nobody at the controls, under a
# private Xvfb display (or the current display with --here). Prints a percentage of one core.
#   tools/bench_idle_cpu.sh [SECONDS] [--here]     BUILD_DIR selects the build (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
build=${BUILD_DIR:-build}
bench="$build/tools/bench_idle_poll"
if [ ! -x "$bench" ]; then
  cmake --build "$build" --target bench_idle_poll >/dev/null
fi
if [ "${2:-}" = "--here" ]; then
  exec "$bench" "$seconds"
fi
command -v xvfb-run >/dev/null || { echo "bench_idle_cpu: needs xvfb-run (package xvfb)" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$bench" "$seconds"
