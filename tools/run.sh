#!/usr/bin/env bash
# Installs what is missing, builds isocheck and starts it in the folder of the bundled
# sample dataset: the chooser in this terminal, the map in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run it under a virtual one, e.g. 'xvfb-run tools/run.sh'," >&2
  echo "or headless with an input script: build/control/isocheck --script FILE" >&2
  exit 1
fi
# Process hands over to the gridder built beside isocheck.
export PATH="$PWD/build/control:$PATH"
cd build/examples
exec ../control/isocheck "$@"
