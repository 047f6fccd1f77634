#!/usr/bin/env bash
# A large area end to end: a seeded synthetic 30 km terrain at 10 m (make_terrain.py),
# contoured every 5 m by gdal_contour (about 316 K lines, 9 M points), imported as a
# tiled set, reported and gridded 3000 x 3000, each timed with its peak memory (GNU time);
# the same set cut into other tiles gives the same grid and findings; a part small enough
# for one dataset gives one dataset's grid and findings as a set, at about its speed.
#   tools/bench/bench_area.sh            BUILD_DIR (default build-rel), WORK (scratch)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-rel}
work=${WORK:-$(mktemp -d /tmp/isocheck-bench-area-XXXXXX)}
mkdir -p "$work"
for tool in gdal_contour /usr/bin/time cmp; do
  command -v "$tool" >/dev/null || { echo "bench_area: needs $tool (tools/setup.sh --bench)" >&2; exit 1; }
done
if [ ! -x "$build/interchange/isocheck-import" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target isocheck-import isocheck-export isocheck-report gridder \
  isocheck-merge >/dev/null
import="$build/interchange/isocheck-import"
report="$build/report/isocheck-report"
gridder="$(dirname "$(find "$build" -name gridder -type f -perm -u+x | head -1)")/gridder"
measure() {  # label command...: prints the label, seconds and peak memory
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s, %M KB peak" "$@" >/dev/null 2>"$work/time.txt" || {
    local rc=$?
    [ $rc -eq 4 ] || { cat "$work/time.txt" >&2; exit $rc; }  # 4: the report found something
  }
  tail -1 "$work/time.txt"
}
# A report's rows without the segment numbers (a set numbers them through its tiles) and
# the source features (a set keeps none), sorted.
findings() {
  python3 -c '
import csv, sys
r = list(csv.reader(open(sys.argv[1])))
drop = {i for i, c in enumerate(r[0]) if c in ("segment_a", "segment_b", "source_fid")}
for row in sorted(",".join(v for i, v in enumerate(x) if i not in drop) for x in r[1:]):
    print(row)' "$1"
}

echo "Scratch folder: $work"
if [ ! -f "$work/contours.gpkg" ]; then
  tools/bench/make_terrain.py "$work/dem.tif" 3000 10 1 775
  gdal_contour -q -a elev -i 5 "$work/dem.tif" "$work/contours.gpkg"
fi
ogrinfo -so "$work/contours.gpkg" contour | grep "Feature Count"

rm -rf "$work/SITE" "$work/SITE3"
measure "import as a tiled set" "$import" -q "$work/contours.gpkg" "$work/SITE"
"$import" -q --tile-size 3000 "$work/contours.gpkg" "$work/SITE3"
echo "tiles: $(grep -c '"name"' "$work/SITE/SITE.tiles.json") (and $(grep -c '"name"' "$work/SITE3/SITE3.tiles.json") of 3 km)"
read -r north west < <(python3 -c "import json;j=json.load(open('$work/SITE/SITE.tiles.json'));print(j['north'],j['west'])")
grid=("$north" "$west" 0.00009 0.000128 3000 3000 0.3)
measure "report of the set" "$report" -q --overshoots --csv "$work/found.csv" "$work/SITE"
measure "grid 3000 x 3000 of the set" "$gridder" "$work/SITE" "$work/grid" "${grid[@]}"
"$report" -q --overshoots --csv "$work/found3.csv" "$work/SITE3" >/dev/null || true
"$gridder" "$work/SITE3" "$work/grid3" "${grid[@]}" >/dev/null
cmp "$work/grid.asc" "$work/grid3.asc" && echo "grid of 3 km tiles: the same, node for node"
cmp <(findings "$work/found.csv") <(findings "$work/found3.csv") &&
  echo "findings of 3 km tiles: the same ($(($(wc -l <"$work/found.csv") - 1)))"

# A part that fits one dataset, as one and as tiles of 1.5 km.
spat=(500000 5000000 509000 5009000)
rm -rf "$work/PART" "$work/PART_T"
"$import" -q --overwrite --spat "${spat[@]}" "$work/contours.gpkg" "$work/PART"
"$import" -q --spat "${spat[@]}" --tile-size 1500 "$work/contours.gpkg" "$work/PART_T"
read -r pn pw < <(python3 -c "import json;j=json.load(open('$work/PART_T/PART_T.tiles.json'));print(j['north'],j['west'])")
part=("$pn" "$pw" 0.00004 0.00006 2000 2000 0.3)
for base in PART PART_T; do
  measure "grid 2000 x 2000 of $base" "$gridder" "$work/$base" "$work/g_$base" "${part[@]}"
  measure "report of $base" "$report" -q --overshoots --csv "$work/r_$base.csv" "$work/$base"
done
cmp "$work/g_PART.asc" "$work/g_PART_T.asc" && echo "part: the set's grid is the dataset's, node for node"
cmp <(findings "$work/r_PART.csv") <(findings "$work/r_PART_T.csv") &&
  echo "part: the set's findings are the dataset's"
