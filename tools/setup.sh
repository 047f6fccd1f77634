#!/usr/bin/env bash
# Installs what isocheck needs to build and test from Debian's packages, when missing.
# Safe to run again: it installs nothing that is already there.
# With --bench also the benchmarks' tools and peers (hyperfine, GNU time, GSL, GEOS, GDAL,
# GMT, GRASS, numpy, scipy, shapely and GDAL's python bindings) and the DEMs of the gridder
# and report benchmarks (python-matplotlib-data).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev libgtest-dev libgmock-dev
          clang libclang-rt-14-dev xvfb xdotool x11-utils imagemagick tmux libgdal-dev gdal-bin
          libdeflate-dev libtiff-dev
          strace)
if [ "${1:-}" = "--bench" ]; then
  packages+=(hyperfine time python3 libgsl-dev libgeos-dev gdal-bin gmt python-matplotlib-data
            python3-gdal python3-numpy python3-scipy python3-shapely grass-core)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
