#!/usr/bin/env bash
# Installs what is missing, builds isocheck and starts it in the folder of the bundled
# sample dataset: the chooser in this terminal, the map in a window. With the output piped
# (tools/run.sh | tee log) the chooser is still drawn on the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs, the window module and the sample dataset: the tests and benchmarks
# are tools/test.sh's.
cmake --build build --target isocheck gridder isocheck-import isocheck-export isocheck-report \
  isocheck_window_sdl sample_dataset
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run it under a virtual one, e.g. 'xvfb-run tools/run.sh'," >&2
  echo "or headless with an input script: build/control/isocheck --script FILE" >&2
  exit 1
fi
# Process hands over to the gridder built beside isocheck.
export PATH="$PWD/build/control:$PATH"
cd build/examples
exec ../control/isocheck "$@"
