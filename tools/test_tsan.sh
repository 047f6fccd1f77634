#!/usr/bin/env bash
# The suites whose code runs on worker threads (crossings of many lines, the report's
# passes, the gridder, the map raster) built with ThreadSanitizer and run: any data race
# fails the run. Only those test programs and what they run are built.
# BUILD_DIR chooses the build folder (default build-tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-tsan}
suites=(test_unit_profile test_unit_report test_unit_gridder test_unit_dataset)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISOCHECK_WERROR=ON \
  -DISOCHECK_TSAN=ON
cmake --build "$build" --target "${suites[@]}"
labels=$(IFS='|'; echo "${suites[*]}")
# A race is a failure, reported with both threads' stacks.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L "^(${labels})\$"
