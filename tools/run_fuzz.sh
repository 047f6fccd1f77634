#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan and fuzzes each for the given
# number of seconds (default 30): the dataset readers and map drawing, the report's
# checks, the gridder's arguments and method, the import path (GeoJSON through OGR into
# a dataset, then the report), the input script parser and the terminal decoder. Seeds:
# the corpus in tests/fuzz/corpus/NAME (the reproducers of crashes found before among
# them), and datasets of the sample generator for the two dataset targets.
#   tools/run_fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]
set -euo pipefail

seconds=${1:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build-fuzz}
targets=(dataset report gridder import script terminal)

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DISOCHECK_FUZZ=ON -DISOCHECK_SANITIZE=ON >/dev/null
cmake --build "$build" --target make_dataset "${targets[@]/#/fuzz_}"

seeds=$build/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$seeds"

# One packed dataset: hdr length and atr length (16-bit little-endian), an options byte,
# then the three files.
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
mkdir -p "$seeds/datasets"
n=0
for args in "--grid 6" "--grid 10 --seed 2 --segment-points 8" "--grid 8 --seed 3 --points 400" \
            "--profile overshoot --grid 2" "--grid 5 --area -89.9 -89 170 179"; do
  # shellcheck disable=SC2086
  "$gen" --out "$seeds/d$n" $args >/dev/null
  for options in 0 37 99 255; do pack "$seeds/d$n" "$options" "$seeds/datasets/seed-$n-$options"; done
  n=$((n + 1))
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/fuzz/lsan.supp}
for t in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$t
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$here/tests/fuzz/corpus/$t" ] && dirs+=("$here/tests/fuzz/corpus/$t")
  case $t in dataset | report) dirs+=("$seeds/datasets") ;; esac
  echo "run_fuzz: $t for ${seconds}s"
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -artifact_prefix="$build/fuzz-$t-" -print_final_stats=1 "${dirs[@]}"
done
