#!/usr/bin/env bash
# The suites whose code runs on worker threads (crossings of many lines, the report's
# passes, the gridder, the map raster, the worker threads themselves) built with
# ThreadSanitizer and run: any data race fails the run. Only those test programs and
# what they run are built.
# BUILD_DIR chooses the build folder (default build-tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-tsan}
suites=(test_unit_profile test_unit_report test_unit_gridder test_unit_dataset test_unit_host)
# Warnings are the main build's business: GCC's instrumented flow analysis warns falsely.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISOCHECK_WERROR=OFF \
  -DISOCHECK_TSAN=ON
cmake --build "$build" --target "${suites[@]}"
labels=$(IFS='|'; echo "${suites[*]}")
# A race is a failure, reported with both threads' stacks; tsan.supp names the few
# reports that lie in other libraries. Death tests fork while the worker pool's parked
# threads live on, and their children start threads of their own: die_after_fork=0 lets
# them (the programs themselves never fork without exec).
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 die_after_fork=0 suppressions=$PWD/tools/tsan.supp" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L "^(${labels})\$"
