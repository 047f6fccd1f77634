#!/usr/bin/env bash
# Builds the libFuzzer target with clang, ASan and UBSan, makes a seed corpus from the
# sample-dataset generator, and fuzzes for the given number of seconds (default 60).
#   tools/run_fuzz.sh [SECONDS] [BUILD_DIR]
set -euo pipefail

seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build-fuzz}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DISOCHECK_FUZZ=ON -DISOCHECK_SANITIZE=ON >/dev/null
cmake --build "$build" --target fuzz_dataset make_dataset

corpus=$build/fuzz-corpus
seeds=$build/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$corpus" "$seeds"

# One input: hdr length and atr length (16-bit little-endian), an options byte, then the
# three files.
pack() {
  local base=$1 options=$2 out=$3
  local h a
  h=$(stat -c %s "$base.hdr")
  a=$(stat -c %s "$base.atr")
  if (( h > 65535 || a > 65535 )); then
    echo "run_fuzz: seed $base too large" >&2
    exit 1
  fi
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x' $((h & 255)) $((h >> 8)) $((a & 255)) $((a >> 8)) "$options")" >"$out"
  cat "$base.hdr" "$base.atr" "$base.bin" >>"$out"
}

gen=$build/tools/make_dataset
n=0
for args in "--grid 6" "--grid 10 --seed 2 --segment-points 8" "--grid 8 --seed 3 --points 400" \
            "--profile overshoot --grid 2" "--grid 5 --area -89.9 -89 170 179"; do
  # shellcheck disable=SC2086
  "$gen" --out "$seeds/d$n" $args >/dev/null
  for options in 0 37 99 255; do pack "$seeds/d$n" "$options" "$seeds/seed-$n-$options"; done
  n=$((n + 1))
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
"$build/tests/fuzz/fuzz_dataset" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -print_final_stats=1 "$corpus" "$seeds"
