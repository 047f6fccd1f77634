#!/usr/bin/python3
"""Accuracy and speed of gridder against its peers, on terrain made here and on two real DEMs.

Each case's DEM (tools/bench/synthetic_terrain.py: cones, domes, a crater, a ridge, a
saddle, a flat-floored valley, a plain with a single ring, ground with nodata holes, a
projected source whose edges tilt in lat/lon, rough ground; Jacksboro and Vancouver
Island from python-matplotlib-data) is contoured with gdal_contour, imported with
isocheck-import and gridded by gridder onto the lat/lon grid, and by every peer
(tools/bench/gridder_peers.py) on a metric copy of the same contours onto the same nodes.

Scored off the grid's outer border, where the DEM has a value:
  common   RMSE, maximum error and bias on the nodes every method fills, and the
           terracing there (share of nodes within 1 % of an interval of a level; the
           DEM's own share beside it);
  own      each method's coverage of the nodes with data and its RMSE and maximum
           error over all the nodes it fills.
Not a test: run by hand after tools/setup.sh --bench, from a release build:

  tools/bench/bench_gridder.py [--build build-rel] [--cases dome10,jacksboro] [--flex 0.3]
      [--peers all|none|NAME,...] [--gridder LABEL=PATH ...] [--keep DIR] [--reuse-peers]
      [--repeat 3] [--json FILE]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gridder_peers  # noqa: E402
import synthetic_terrain  # noqa: E402


def scores(truth, grid, mask, interval):
    e = grid[mask] - truth[mask]
    if e.size == 0:
        return dict(rmse=float("nan"), max=float("nan"), bias=float("nan"), terrace=float("nan"))
    v = grid[mask]
    terrace = np.abs(v - interval * np.round(v / interval)) <= 0.01 * interval
    return dict(rmse=float(np.sqrt(np.mean(e * e))), max=float(np.max(np.abs(e))),
                bias=float(np.mean(e)), terrace=100.0 * float(np.mean(terrace)))


def run_gridder(exe, importer, case, folder, flex, repeat):
    contours = os.path.join(folder, "contours.gpkg")
    base = os.path.join(folder, "SITE")
    if not os.path.exists(base + ".atr"):
        gridder_peers.run([importer, "-q", "--overwrite", "-a", "elev", contours, base])
    ul_lat, ul_lon, dlat, dlon, rows, cols = case.grid
    out = os.path.join(folder, "grid_" + os.path.basename(exe))
    cmd = [exe, base, out, "%.12g" % ul_lat, "%.12g" % ul_lon, "%.12g" % dlat, "%.12g" % dlon,
           str(rows), str(cols), flex]
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        gridder_peers.run(cmd)
        times.append(time.perf_counter() - start)
    return gridder_peers.read_lat_lon_grid(out + ".tif", case), statistics.median(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build-rel", help="build folder holding gridder")
    ap.add_argument("--cases", default=",".join(synthetic_terrain.NAMES))
    ap.add_argument("--flex", default="0.3")
    ap.add_argument("--peers", default="all", help="all, none or a comma list of " +
                    ", ".join(gridder_peers.PEERS))
    ap.add_argument("--gridder", action="append", default=[],
                    help="LABEL=PATH: another gridder to run beside the build's (repeatable)")
    ap.add_argument("--repeat", type=int, default=3, help="gridder runs timed (median)")
    ap.add_argument("--keep", help="work in this folder and leave it")
    ap.add_argument("--reuse-peers", action="store_true",
                    help="take the peers' grids a run before left in --keep")
    ap.add_argument("--json", help="write every score to this file")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    gridders = [("gridder", os.path.join(build, "control", "gridder"))]
    for g in args.gridder:
        label, _, path = g.partition("=")
        gridders.append((label, os.path.abspath(path)))
    importer = os.path.join(build, "interchange", "isocheck-import")
    for _, exe in gridders + [("", importer)]:
        if not os.access(exe, os.X_OK):
            sys.exit("no program %s" % exe)
    wanted = {"all": gridder_peers.PEERS, "none": []}.get(args.peers)
    if wanted is None:
        wanted = [p.strip() for p in args.peers.split(",")]
        for p in wanted:
            if p not in gridder_peers.PEERS:
                sys.exit("unknown peer '%s'" % p)
    top = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="bench_gridder."))
    os.makedirs(top, exist_ok=True)
    load = os.getloadavg()[0]
    print("load %.1f, %d cores, FLEX %s" % (load, os.cpu_count(), args.flex))

    results = {}
    for name in args.cases.split(","):
        folder = os.path.join(top, name)
        os.makedirs(folder, exist_ok=True)
        case = synthetic_terrain.make(folder, name)
        contours = os.path.join(folder, "contours.gpkg")
        if not os.path.exists(contours):
            gridder_peers.run(["gdal_contour", "-q", "-i", str(case.interval), "-a", "elev",
                               case.dem, contours])
        methods = {}
        for label, exe in gridders:
            methods["%s FLEX %s" % (label, args.flex)] = run_gridder(
                exe, importer, case, folder, args.flex, args.repeat)
        cache = os.path.join(folder, "peers.npz")
        if wanted and args.reuse_peers and os.path.exists(cache):
            saved = np.load(cache, allow_pickle=True)
            peer_results = saved["results"].item()
        elif wanted:
            peer_results = gridder_peers.run_peers(gridder_peers.Peers(case, contours, folder), wanted)
            np.savez(cache, results=np.array(peer_results, dtype=object))
        else:
            peer_results = {}
        methods.update({k: v for k, v in peer_results.items() if k in wanted})

        truth = case.truth
        rows, cols = truth.shape
        inside = ~np.isnan(truth)
        inside[0, :] = inside[-1, :] = inside[:, 0] = inside[:, -1] = False
        common = inside.copy()
        for values, _ in methods.values():
            common &= ~np.isnan(values)
        dem_terrace = scores(truth, truth, common, case.interval)["terrace"]
        print("\n%s: %d x %d nodes, %g contours; %d nodes with data off the border, %d (%.1f %%) "
              "filled by every method" % (name, cols, rows, case.interval, inside.sum(), common.sum(),
                                          100.0 * common.sum() / max(inside.sum(), 1)))
        print("%-20s | %8s %8s %7s %8s | %7s %8s %8s | %8s" % (
            "method", "RMSE", "max", "bias", "terrace%", "cover%", "own RMSE", "own max",
            "time s"))
        print("%-20s | %8s %8s %7s %8.2f |" % ("DEM itself", "", "", "", dem_terrace))
        case_results = {"interval": case.interval, "dem_terrace": dem_terrace, "methods": {}}
        for label, (values, seconds) in methods.items():
            c = scores(truth, values, common, case.interval)
            own_mask = inside & ~np.isnan(values)
            o = scores(truth, values, own_mask, case.interval)
            cover = 100.0 * own_mask.sum() / max(inside.sum(), 1)
            print("%-20s | %8.3f %8.2f %7.3f %8.2f | %7.1f %8.3f %8.2f | %8.3f" % (
                label, c["rmse"], c["max"], c["bias"], c["terrace"], cover, o["rmse"], o["max"],
                seconds))
            case_results["methods"][label] = dict(common=c, own=o, cover=cover, seconds=seconds)
        results[name] = case_results

    if len(results) > 1:
        print("\nsummary (RMSE on the common nodes; rank among all methods)")
        first = next(iter(results.values()))["methods"]
        labels = list(first)
        print("%-12s %6s " % ("case", "int") + " ".join("%14s" % l[:14] for l in labels))
        for name, r in results.items():
            ranked = sorted(r["methods"], key=lambda l: r["methods"][l]["common"]["rmse"])
            print("%-12s %6g " % (name, r["interval"]) + " ".join(
                "%9.3f (%2d)" % (r["methods"][l]["common"]["rmse"], ranked.index(l) + 1)
                for l in labels))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    if not args.keep:
        shutil.rmtree(top)


if __name__ == "__main__":
    main()
