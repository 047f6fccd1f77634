#!/usr/bin/env bash
# Installs what is missing, builds isocheck and runs every test.
# BUILD_DIR and CMAKE_ARGS choose another build (for instance a sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DISOCHECK_WERROR=ON ${CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
