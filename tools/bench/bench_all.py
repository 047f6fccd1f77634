#!/usr/bin/env python3
"""Every row of the speed table, each beside its floor or peer in the same run.

Rows (goal in brackets):
  map 1 M / 10 M / 100 M   start to the snapped first map, whole process, beside `cat` of
                           the point file [<= 1.5x, 1.0x, 0.7x cat]; at 100 M also the
                           floor of reading the file with every core (bench_pread)
  gdal_rasterize 10 M      the same lines burnt into 640x480 [ours >= 25x faster]
  report 10 M / 100 M      isocheck-report beside the first map [<= 3x]
  gridder Jacksboro        beside gmt blockmean + surface [<= 0.1 s whole process]
  export 10 M to gpkg      beside ogr2ogr FlatGeobuf -> GeoPackage [<= 0.6x]
  spline 8 .. 30,000       spline + splint_bracket_all beside GSL's cspline [<= 1.0x]
  memory                   peak resident: map 100 M [<= 10 MB], report 10 M / 100 M [<= 64 MB]

The commands of a row take turns: ROUNDS rounds, in each every command runs RUNS times
(hyperfine -N, one warm-up run), so a change in the machine's load touches them alike.
Printed per row: the medians of all runs, the ratio of the medians, the spread of the
rounds' ratios (lowest - highest) and the load average before and after.

  tools/bench/bench_all.py [--build build-rel] [--work /tmp/isocheck-bench-all]
                           [--rounds 5] [--runs 3] [--before OTHER_BUILD] [--only ROW...]

--before adds the isocheck commands of another build (an older commit) to each row, for a
before/after table in one run. Needs tools/setup.sh --bench; the datasets take about
1 GB in WORK and are made once.
"""
import argparse
import ast
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zipfile

ROWS = ["map1", "map10", "map100", "report", "gridder", "export", "spline", "memory"]
SPLINE_NODES = [8, 12, 30, 144, 2000, 30000]

# Choose the only dataset and go on at the summary, snap the map, then Exit.
MAP_SCRIPT = ("idle 10\nkey Enter\nidle 3\nkey Enter\nidle 3\nsnap {png}\n"
              "idle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Right\n"
              "idle 5\nkey Enter\n")


# The Jacksboro DEM of Debian's python-matplotlib-data, as a GeoTIFF, and the lines of
# its contours (standard library only).
SAMPLES = "/usr/share/matplotlib/mpl-data/sample_data"


class Dem:
    """A north-up grid: values row by row from the north-west node."""

    def __init__(self, name, rows, cols, values, ul_lat, ul_lon, dlat, dlon, interval):
        self.name, self.rows, self.cols, self.values = name, rows, cols, values
        self.ul_lat, self.ul_lon, self.dlat, self.dlon = ul_lat, ul_lon, dlat, dlon
        self.interval = interval

    def extent(self):
        """West, east, south, north of the pixel edges (nodes are pixel centres)."""
        w = self.ul_lon - self.dlon / 2
        n = self.ul_lat + self.dlat / 2
        return w, w + self.cols * self.dlon, n - self.rows * self.dlat, n


def npy_arrays(path):
    out = {}
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            b = z.read(name)
            hl = struct.unpack("<H", b[8:10])[0]
            head = ast.literal_eval(b[10:10 + hl].decode())
            data = b[10 + hl:]
            code = {"<i2": "h", "<f4": "f", "<f8": "d"}[head["descr"]]
            n = 1
            for s in head["shape"]:
                n *= s
            out[name[:-4]] = (head["shape"], struct.unpack("<%d%s" % (n, code), data))
    return out


def jacksboro():
    a = npy_arrays(os.path.join(SAMPLES, "jacksboro_fault_dem.npz"))
    (rows, cols), values = a["elevation"]
    d = a["dx"][1][0]
    # The file's ymin holds the northern edge; row 0 is the northern row.
    north = max(a["ymin"][1][0], a["ymax"][1][0])
    west = a["xmin"][1][0]
    return Dem("jacksboro", rows, cols, [float(v) for v in values], north - d / 2, west + d / 2, d,
               d, 20)


def write_geotiff(dem, folder):
    raw = os.path.join(folder, dem.name + ".raw")
    with open(raw, "wb") as f:
        f.write(struct.pack("<%df" % len(dem.values), *dem.values))
    w, _, _, n = dem.extent()
    vrt = os.path.join(folder, dem.name + ".vrt")
    with open(vrt, "w") as f:
        f.write(f"""<VRTDataset rasterXSize="{dem.cols}" rasterYSize="{dem.rows}">
  <SRS>EPSG:4326</SRS>
  <GeoTransform>{w!r}, {dem.dlon!r}, 0, {n!r}, 0, {-dem.dlat!r}</GeoTransform>
  <VRTRasterBand dataType="Float32" band="1" subClass="VRTRawRasterBand">
    <SourceFilename relativeToVRT="1">{dem.name}.raw</SourceFilename>
    <ByteOrder>LSB</ByteOrder><ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset>
    <LineOffset>{4 * dem.cols}</LineOffset>
  </VRTRasterBand>
</VRTDataset>
""")
    tif = os.path.join(folder, dem.name + ".tif")
    run(["gdal_translate", "-q", vrt, tif])
    return tif


def contour_vertices(csv_path):
    """(z, [(lon, lat), ...]) of every contour line in an ogr2ogr CSV with WKT."""
    import csv
    csv.field_size_limit(1 << 30)
    lines = []
    with open(csv_path, newline="") as f:
        for row in csv.DictReader(f):
            wkt = row["WKT"]
            body = wkt[wkt.index("(") + 1:wkt.rindex(")")].strip("() ")
            for part in body.split("),("):
                pts = [tuple(float(v) for v in p.split()) for p in part.strip("() ").split(",")]
                lines.append((float(row["elev"]), pts))
    return lines


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(argv, cwd=None):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (p.returncode, " ".join(argv), p.stderr.decode()))


def timed(command, cwd, runs, prepare=None):
    """Seconds of each of runs runs of one command line, after one warm-up run."""
    out = tempfile.NamedTemporaryFile(suffix=".json", delete=False)
    out.close()
    argv = ["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(runs),
            "--export-json", out.name]
    if prepare:
        argv += ["--prepare", prepare]
    p = subprocess.run(argv + [command], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.exit("failed: %s\n%s" % (command, p.stderr.decode()))
    with open(out.name) as f:
        times = json.load(f)["results"][0]["times"]
    os.unlink(out.name)
    return times


def interleaved(commands, rounds, runs):
    """commands: (label, command line, cwd, prepare). Each label's times over all rounds
    and its median in each round."""
    times = {c[0]: [] for c in commands}
    per_round = {c[0]: [] for c in commands}
    for _ in range(rounds):
        for label, command, cwd, prepare in commands:
            t = timed(command, cwd, runs, prepare)
            times[label] += t
            per_round[label].append(statistics.median(t))
    return times, per_round


def report_row(title, commands, base, goal, rounds, runs):
    """Runs the commands in turns and prints each beside the first (base) one."""
    before = load()
    times, per_round = interleaved(commands, rounds, runs)
    after = load()
    print("\n== %s  (%d rounds x %d runs; load %s -> %s)   goal: %s" %
          (title, rounds, runs, before, after, goal))
    ref = statistics.median(times[base])
    for label, *_ in commands:
        m = statistics.median(times[label])
        ratios = [a / b for a, b in zip(per_round[label], per_round[base])]
        print("  %10.2f ms  %7.2fx  (rounds %.2f - %.2f)  %s" %
              (m * 1000, m / ref, min(ratios), max(ratios), label))
    return {label: statistics.median(times[label]) for label, *_ in commands}


def peak_kb(argv, cwd):
    usage = tempfile.NamedTemporaryFile(suffix=".txt", delete=False)
    usage.close()
    kb = []
    for _ in range(5):
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", usage.name] + argv, cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(usage.name) as f:
            kb.append(int(f.read().split()[-1]))
    os.unlink(usage.name)
    return statistics.median(kb)


class Setup:
    def __init__(self, build, work, before):
        self.build, self.work, self.before = build, work, before
        for tool in ["hyperfine", "gdal_rasterize", "ogr2ogr", "/usr/bin/time"]:
            if not shutil.which(tool):
                sys.exit("missing %s: run tools/setup.sh --bench" % tool)
        self.isocheck = os.path.join(build, "control", "isocheck")
        self.export = os.path.join(build, "interchange", "isocheck-export")
        self.report = os.path.join(build, "report", "isocheck-report")
        for p in [self.isocheck, self.export, self.report,
                  os.path.join(build, "tools", "make_dataset")]:
            if not os.access(p, os.X_OK):
                sys.exit("missing %s: build %s first (Release)" % (p, build))
        os.makedirs(work, exist_ok=True)
        self.script = os.path.join(work, "map.script")
        # Each run makes its snapshot anew, as a first run does: replacing the last run's
        # file would time the file system's flush of a file renamed over another.
        self.snap = os.path.join(work, "map.png")
        self.fresh = "rm -f %s" % self.snap
        with open(self.script, "w") as f:
            f.write(MAP_SCRIPT.format(png=self.snap))
        # One segment holds at most 32767 points and a file 32767 segments.
        for name, points, per in [("d1", 1000000, 200), ("d10", 10000000, 2000),
                                  ("d100", 100000000, 20000)]:
            folder = os.path.join(work, name)
            os.makedirs(folder, exist_ok=True)
            if not os.path.exists(os.path.join(folder, "BIG.atr")):
                run([os.path.join(build, "tools", "make_dataset"), "--out",
                     os.path.join(folder, "BIG"), "--points", str(points), "--segment-points",
                     str(per)])
        for ext in ["shp", "fgb"]:
            path = os.path.join(work, "d10." + ext)
            if not os.path.exists(path):
                run([self.export, "-q", os.path.join(work, "d10", "BIG"), path])

    def folder(self, name):
        return os.path.join(self.work, name)

    def map_commands(self, name):
        cmds = [("isocheck map", "%s --script %s" % (self.isocheck, self.script),
                 self.folder(name), self.fresh)]
        if self.before:
            cmds.append(("isocheck map (before)", "%s --script %s" % (
                os.path.join(self.before, "control", "isocheck"), self.script),
                self.folder(name), self.fresh))
        return cmds


def row_map(s, name, size, goal, args):
    cmds = [("cat", "cat BIG.bin", s.folder(name), None)] + s.map_commands(name)
    if name == "d100":
        cmds.append(("bench_pread (every core)", "%s BIG.bin" % os.path.join(
            s.build, "tools", "bench_pread"), s.folder(name), None))
    if name == "d10":
        cmds.append(("gdal_rasterize -ts 640 480", "gdal_rasterize -q -burn 7 -ts 640 480 %s %s" % (
            os.path.join(s.work, "d10.shp"), os.path.join(s.work, "gdal.tif")),
            s.folder(name), None))
    medians = report_row("first map, %s points, whole process" % size, cmds, "cat", goal,
                         args.rounds, args.runs)
    if name == "d10":
        print("  gdal_rasterize / isocheck map: %.1fx   goal: >= 25x" %
              (medians["gdal_rasterize -ts 640 480"] / medians["isocheck map"]))


def row_report(s, args):
    cmds = []
    for name, size in [("d10", "10 M"), ("d100", "100 M")]:
        cmds.append(("map %s" % size, "%s --script %s" % (s.isocheck, s.script),
                     s.folder(name), s.fresh))
        cmds.append(("isocheck-report %s" % size, "%s -q --exit-zero BIG" % s.report,
                     s.folder(name), None))
        if s.before:
            cmds.append(("isocheck-report %s (before)" % size, "%s -q --exit-zero BIG" %
                         os.path.join(s.before, "report", "isocheck-report"), s.folder(name), None))
    before = load()
    times, per_round = interleaved(cmds, max(1, args.rounds - 2), 1)
    print("\n== isocheck-report beside the first map  (load %s -> %s)   goal: <= 3x at every size"
          % (before, load()))
    for size in ["10 M", "100 M"]:
        for which in [""] + ([" (before)"] if s.before else []):
            label = "isocheck-report %s%s" % (size, which)
            m, r = statistics.median(times["map " + size]), statistics.median(times[label])
            ratios = [a / b for a, b in zip(per_round[label], per_round["map " + size])]
            print("  %s: map %8.2f ms  report%s %8.2f ms  %5.2fx  (rounds %.2f - %.2f)" %
                  (size, m * 1000, which, r * 1000, r / m, min(ratios), max(ratios)))


def row_gridder(s, args):
    gridder = os.path.join(s.build, "control", "gridder")
    importer = os.path.join(s.build, "interchange", "isocheck-import")
    folder = s.folder("jacksboro")
    os.makedirs(folder, exist_ok=True)
    dem = jacksboro()
    base = os.path.join(folder, "JACKSBORO")
    gpkg = os.path.join(folder, "contours.gpkg")
    xyz = os.path.join(folder, "contours.xyz")
    if not os.path.exists(base + ".atr"):
        tif = write_geotiff(dem, folder)
        if os.path.exists(gpkg):
            os.remove(gpkg)
        run(["gdal_contour", "-q", "-i", str(dem.interval), "-a", "elev", tif, gpkg])
        csv_path = os.path.join(folder, "contours.csv")
        if os.path.exists(csv_path):
            os.remove(csv_path)
        run(["ogr2ogr", "-f", "CSV", csv_path, gpkg, "-lco", "GEOMETRY=AS_WKT"])
        with open(xyz, "w") as f:
            for z, pts in contour_vertices(csv_path):
                for lon, lat in pts:
                    f.write("%.10f %.10f %g\n" % (lon, lat, z))
        run([importer, "-q", "--overwrite", "-a", "elev", gpkg, base])
    w, e, so, n = dem.extent()
    hl, ha = dem.dlon / 2, dem.dlat / 2
    region = "-R%.12f/%.12f/%.12f/%.12f" % (w + hl, e - hl, so + ha, n - ha)
    inc = "-I%.12f/%.12f" % (dem.dlon, dem.dlat)
    out = os.path.join(folder, "grid")
    grid = "%s %s %s %0.8g %0.8g %0.6g %0.6g %d %d 0.3" % (
        gridder, base, out, dem.ul_lat, dem.ul_lon, dem.dlat, dem.dlon, dem.rows, dem.cols)
    clean = "rm -f %s.tif %s.grd %s/surface.nc" % (out, out, folder)
    gmt = "sh -c 'gmt blockmean %s %s %s > %s/bm.xyz && gmt surface %s/bm.xyz %s %s -T0.25 -G%s/surface.nc'" % (
        xyz, region, inc, folder, folder, region, inc, folder)
    cmds = [("gmt blockmean + surface -T0.25", gmt, folder, clean),
            ("gridder (FLEX 0.3)", grid, folder, clean)]
    if s.before:
        cmds.append(("gridder (before)", grid.replace(gridder, os.path.join(
            s.before, "control", "gridder"), 1), folder, clean))
    medians = report_row("gridder, Jacksboro (%d x %d nodes)" % (dem.cols, dem.rows), cmds,
                         "gmt blockmean + surface -T0.25", "<= 0.1 s whole process",
                         max(1, args.rounds - 2), max(1, args.runs - 1))
    print("  gridder: %.3f s   goal: <= 0.100 s" % medians["gridder (FLEX 0.3)"])


def row_export(s, args):
    out = os.path.join(s.work, "out")
    cmds = [("ogr2ogr fgb -> gpkg", "ogr2ogr -f GPKG %s.ogr.gpkg %s" % (
        out, os.path.join(s.work, "d10.fgb")), s.work, "rm -f %s.ogr.gpkg" % out),
            ("isocheck-export -> gpkg", "%s -q %s %s.gpkg" % (
                s.export, os.path.join(s.work, "d10", "BIG"), out), s.work,
             "rm -f %s.gpkg" % out)]
    if s.before:
        cmds.append(("isocheck-export (before)", "%s -q %s %s.before.gpkg" % (
            os.path.join(s.before, "interchange", "isocheck-export"),
            os.path.join(s.work, "d10", "BIG"), out), s.work, "rm -f %s.before.gpkg" % out))
    report_row("isocheck-export, 10 M points to GeoPackage", cmds, "ogr2ogr fgb -> gpkg",
               "<= 0.6x", max(1, args.rounds - 2), max(1, args.runs - 1))
    back = os.path.join(s.work, "BACK")
    run([os.path.join(s.build, "interchange", "isocheck-import"), "-q", "--overwrite",
         out + ".gpkg", back])
    same = all(open(back + ext, "rb").read() == open(os.path.join(
        s.work, "d10", "BIG" + ext), "rb").read() for ext in [".hdr", ".atr", ".bin"])
    print("  round trip through the GeoPackage: %s" % ("byte-identical" if same else "DIFFERS"))


def row_spline(s, args):
    tool = os.path.join(s.build, "tools", "bench_spline")
    print("\n== spline + splint_bracket_all beside GSL's natural cspline (load %s)   goal: <= 1.0x"
          % load())
    if not os.access(tool, os.X_OK):
        print("  no %s (GSL missing: tools/setup.sh --bench, then rebuild)" % tool)
        return
    for nodes in SPLINE_NODES:
        ratios, ours, gsl = [], [], []
        for _ in range(args.rounds):
            text = subprocess.run([tool, "--nodes", str(nodes), "--runs", "1001"],
                                  capture_output=True, text=True, check=True).stdout
            for line in text.splitlines():
                f = line.split()
                if line.startswith("spline + splint_bracket_all"):
                    ours.append(float(f[-2]))
                elif line.startswith("gsl_spline"):
                    gsl.append(float(f[-2]))
            ratios.append(ours[-1] / gsl[-1])
        print("  %6d nodes: ours %8.2f us  GSL %8.2f us  %5.2fx  (rounds %.2f - %.2f)" % (
            nodes, statistics.median(ours), statistics.median(gsl),
            statistics.median(ours) / statistics.median(gsl), min(ratios), max(ratios)))


def row_memory(s, args):
    print("\n== peak resident memory (median of 5)")
    print("  %8d kB  first map, 100 M points   goal: <= 10 MB" % peak_kb(
        [s.isocheck, "--script", s.script], s.folder("d100")))
    reports = [("", s.report)]
    if s.before:
        reports.append((" (before)", os.path.join(s.before, "report", "isocheck-report")))
    for name, size in [("d10", "10 M"), ("d100", "100 M")]:
        for which, report in reports:
            print("  %8d kB  isocheck-report%s, %s points   goal: <= 64 MB" % (peak_kb(
                [report, "-q", "--exit-zero", "BIG"], s.folder(name)), which, size))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build-rel")
    ap.add_argument("--work", default="/tmp/isocheck-bench-all")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--before", help="another build whose isocheck commands join each row")
    ap.add_argument("--only", nargs="+", choices=ROWS)
    args = ap.parse_args()
    s = Setup(os.path.abspath(args.build), os.path.abspath(args.work),
              os.path.abspath(args.before) if args.before else None)
    print("machine: %d cores, load %s" % (os.cpu_count(), load()))
    rows = args.only or ROWS
    if "map1" in rows:
        row_map(s, "d1", "1 M", "<= 1.5x cat", args)
    if "map10" in rows:
        row_map(s, "d10", "10 M", "<= 1.0x cat", args)
    if "map100" in rows:
        row_map(s, "d100", "100 M", "<= 0.7x cat", args)
    if "report" in rows:
        row_report(s, args)
    if "gridder" in rows:
        row_gridder(s, args)
    if "export" in rows:
        row_export(s, args)
    if "spline" in rows:
        row_spline(s, args)
    if "memory" in rows:
        row_memory(s, args)
    print("\nload after: %s" % load())


if __name__ == "__main__":
    main()
