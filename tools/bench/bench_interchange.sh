#!/usr/bin/env bash
# Import and export against their floors, side by side in one hyperfine run each:
#   import of a GeoPackage of N points      vs  ogr2ogr -f FlatGeobuf of the same source
#   export of that dataset to GeoPackage    vs  ogr2ogr from FlatGeobuf to GeoPackage
# then the peak resident memory of both programs (GNU time).
#   tools/bench/bench_interchange.sh [POINTS] [RUNS]   (default 10000000 points, 5 runs)
# BUILD_DIR selects a release build (default build-rel); WORK the scratch folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
points=${1:-10000000}
runs=${2:-5}
build=${BUILD_DIR:-build-rel}
work=${WORK:-$(mktemp -d /tmp/isocheck-bench-interchange-XXXXXX)}
for tool in hyperfine ogr2ogr python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench_interchange: needs $tool" >&2; exit 1; }
done
if [ ! -x "$build/interchange/isocheck-import" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target isocheck-import isocheck-export make_dataset >/dev/null
import="$build/interchange/isocheck-import"
export="$build/interchange/isocheck-export"

echo "Sources in $work: $points points"
"$build/tools/make_dataset" --out "$work/SRC" --points "$points" --segment-points 2000
"$export" -q --overwrite "$work/SRC" "$work/src.gpkg"
rm -f "$work/src.fgb"
ogr2ogr -f FlatGeobuf "$work/src.fgb" "$work/src.gpkg"
ls -l "$work"/SRC.bin "$work/src.gpkg" "$work/src.fgb"

medians() {
  python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("median %-24s %.3f s" % (r["command"], r["median"]))' "$1"
}

# Every timed run writes a fresh output: the removal of the last one is not timed.
hyperfine --warmup 1 --runs "$runs" --export-json "$work/import.json" \
  --prepare "rm -f $work/IMP.hdr $work/IMP.atr $work/IMP.bin $work/floor.fgb" \
  -n "isocheck-import gpkg" "$import -q $work/src.gpkg $work/IMP" \
  -n "ogr2ogr gpkg->fgb" "ogr2ogr -f FlatGeobuf $work/floor.fgb $work/src.gpkg"

medians "$work/import.json"

hyperfine --warmup 1 --runs "$runs" --export-json "$work/export.json" \
  --prepare "rm -f $work/out.gpkg $work/floor.gpkg" \
  -n "isocheck-export ->gpkg" "$export -q $work/SRC $work/out.gpkg" \
  -n "ogr2ogr fgb->gpkg" "ogr2ogr -f GPKG $work/floor.gpkg $work/src.fgb"

medians "$work/export.json"

for run in "$import -q --overwrite $work/src.gpkg $work/IMP" \
           "$export -q --overwrite $work/SRC $work/out.gpkg"; do
  peak=$(/usr/bin/time -f %M $run 2>&1 >/dev/null | tail -1)
  echo "peak resident: $((peak / 1024)) MB  ($run)"
done
for ext in hdr atr bin; do
  cmp -s "$work/IMP.$ext" "$work/SRC.$ext" && echo "round trip: IMP.$ext equals SRC.$ext"
done
[ -z "${WORK:-}" ] && rm -rf "$work"
exit 0
