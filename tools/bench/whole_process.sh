#!/usr/bin/env bash
# Whole-process benchmarks of the headless program, each beside its floor and its peers in
# one hyperfine run (warm page cache, warm-up runs, medians and ratios):
#   map       start to the snapped first map, 10 M points: cat of the point file,
#             gdal_rasterize of the same lines into 640x480
#   map100    the same at 100 M points (800 MB) beside cat
#   profile   start to the snapped profile of one latitude through 10 M points, beside a
#             GEOS program that reads only the records whose header box reaches the line
# and the peak resident memory of each headless run (GNU time, median of 5).
#
#   tools/bench/whole_process.sh [BUILD] [WORK] [RUNS]
#
# BUILD is a release build (default build-rel), WORK a scratch folder for the datasets
# (default /tmp/isocheck-bench, about 1 GB), RUNS the timed runs of each command
# (default 30). Needs tools/setup.sh --bench.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-rel}")
work=${2:-/tmp/isocheck-bench}
runs=${3:-30}
isocheck=$build/control/isocheck
for tool in hyperfine gdal_rasterize python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run tools/setup.sh --bench" >&2; exit 1; }
done
for prog in "$isocheck" "$build/tools/make_dataset" "$build/interchange/isocheck-export" \
            "$build/tools/crossings_geos"; do
  [ -x "$prog" ] || { echo "missing $prog: build $build first" >&2; exit 1; }
done
mkdir -p "$work/d10" "$work/d100"
work=$(realpath "$work")

# Datasets, made once. One segment holds at most 32767 points and a file 32767 segments.
[ -f "$work/d10/BIG.atr" ] ||
  "$build/tools/make_dataset" --out "$work/d10/BIG" --points 10000000 --segment-points 2000
[ -f "$work/d100/BIG.atr" ] ||
  "$build/tools/make_dataset" --out "$work/d100/BIG" --points 100000000 --segment-points 20000
# The same lines for GDAL, as a shapefile.
[ -f "$work/d10.shp" ] || "$build/interchange/isocheck-export" -q "$work/d10/BIG" "$work/d10.shp"

# Input scripts: choose the dataset and go on at the summary; then snap the map and Exit,
# or pick row 240 (latitude 45.25 on these datasets) in Check Lat and snap its profile,
# where the script ends (status 3): the run stops at the snapped profile.
start=$'idle 10\nkey Enter\nidle 3\nkey Enter\nidle 3\n'
printf '%ssnap %s\n%s' "$start" "$work/map.png" \
  $'idle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Enter\n' \
  >"$work/map.script"
printf '%s%s%s\n' "$start" \
  $'idle 5\nkey Right\nidle 5\nkey Down\nidle 5\nkey Down\nidle 5\nkey Enter\n' \
  $'idle 5\nmove 0 240\nidle 3\nclick\nidle 30\nsnap '"$work/profile.png" >"$work/profile.script"

report() {  # JSON of one hyperfine run: medians, and each command's ratio to the first
  python3 - "$1" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
for r in results:
    print(f"  {r['median'] * 1000:9.2f} ms  {r['median'] / base:6.2f}x  {r['command']}")
EOF
}

bench() {  # NAME DIR WARMUP RUNS [HYPERFINE OPTION] COMMAND...
  local name=$1 dir=$2 warmup=$3 n=$4 opts=()
  shift 4
  [[ $1 == -* ]] && { opts+=("$1"); shift; }
  echo "== $name (medians of $n runs after $warmup warm-up runs; ratio to the first)"
  (cd "$dir" && hyperfine -N --style none --warmup "$warmup" --runs "$n" "${opts[@]}" \
     --export-json "$work/$name.json" "$@" >/dev/null)
  report "$work/$name.json"
}

peak() {  # NAME DIR COMMAND...: median peak resident memory of 5 runs
  local name=$1 dir=$2
  shift 2
  local kb=()
  for _ in 1 2 3 4 5; do
    kb+=("$(cd "$dir" && { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -1)")
  done
  printf '  %6s kB peak resident  %s\n' "$(printf '%s\n' "${kb[@]}" | sort -n | sed -n 3p)" "$name"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
bench map "$work/d10" 5 "$runs" \
  "cat $work/d10/BIG.bin" \
  "$isocheck --script $work/map.script" \
  "gdal_rasterize -q -burn 7 -ts 640 480 $work/d10.shp $work/gdal.tif"
bench map100 "$work/d100" 3 "$(( (runs + 2) / 3 ))" \
  "cat $work/d100/BIG.bin" \
  "$isocheck --script $work/map.script"
rm -f "$work/profile.png"
bench profile "$work/d10" 5 "$runs" --ignore-failure \
  "$build/tools/crossings_geos $work/d10/BIG 45.25" \
  "$isocheck --script $work/profile.script"
[ -s "$work/profile.png" ] || { echo "no profile was snapped" >&2; exit 1; }
echo "== memory"
peak "map, 10 M points" "$work/d10" "$isocheck" --script "$work/map.script"
peak "map, 100 M points" "$work/d100" "$isocheck" --script "$work/map.script"
peak "profile, 10 M points" "$work/d10" "$isocheck" --script "$work/profile.script"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
