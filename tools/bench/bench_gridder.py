#!/usr/bin/env python3
"""Accuracy and speed of gridder against the peers, on two real DEMs.

Each DEM (from Debian's python-matplotlib-data) is written as a GeoTIFF, contoured with
gdal_contour, imported as a contour dataset and gridded back onto the DEM's own nodes by
gridder, `gmt surface` (tension 0 and 0.25, on the contour vertices after blockmean) and
`gdal_grid -a linear`. Every method is scored over the nodes that all of them give a
value: RMSE, maximum error and bias against the DEM, the share of nodes within 1 % of an
interval of a contour level (terracing), and wall time and peak memory (median of the
repeats, each method run in turn). Python's standard library only.

  tools/bench/bench_gridder.py --build build-rel [--repeat 5] [--flex 0.3] [--keep DIR]
"""
import argparse
import ast
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

SAMPLES = "/usr/share/matplotlib/mpl-data/sample_data"
NODATA = -9999.0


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


def topobathy():
    a = npy_arrays(os.path.join(SAMPLES, "topobathy.npz"))
    (rows, cols), values = a["topo"]
    lat = a["latitude"][1]
    lon = a["longitude"][1]
    # Rows run south to north; flip them. The latitudes are not evenly spaced (the grid
    # is Mercator-like): the nodes are laid evenly between the first and last, which
    # leaves the method's task unchanged.
    flipped = []
    for r in range(rows - 1, -1, -1):
        flipped.extend(values[r * cols:(r + 1) * cols])
    dlat = (lat[-1] - lat[0]) / (rows - 1)
    dlon = (lon[-1] - lon[0]) / (cols - 1)
    return Dem("vancouver", rows, cols, [float(v) for v in flipped], lat[-1], lon[0] - 360.0, dlat,
               dlon, 100)


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)


def measured(cmds, folder):
    """Runs the commands one after another in folder: wall seconds in all, and the peak
    resident memory of the largest, MB (GNU time's, which sees the program alone)."""
    usage = os.path.join(folder, "time.txt")
    start = time.perf_counter()
    peak = 0
    for cmd in cmds:
        to_file = cmd[0] == ">"
        argv = cmd[2] if to_file else cmd
        with open(cmd[1] if to_file else os.devnull, "wb") as out:
            p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", usage] + argv, stdout=out,
                               stderr=subprocess.PIPE, cwd=folder)
        if p.returncode != 0:
            sys.exit("failed (%d): %s\n%s" % (p.returncode, " ".join(argv), p.stderr.decode()))
        with open(usage) as f:
            peak = max(peak, int(f.read().split()[-1]))
    return time.perf_counter() - start, peak / 1024.0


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


def write_dataset(base, lines):
    """BASE.hdr/.atr/.bin from contour lines, for a build without isocheck-import."""
    segs = []
    for z, pts in lines:
        for s in range(0, max(len(pts) - 1, 1), 32766):
            segs.append((int(round(z)), pts[s:s + 32767]))
    hdr = bytearray(struct.pack("<h", len(segs)))
    atr = bytearray()
    binf = bytearray(struct.pack("<h", len(segs)))
    for z, pts in segs:
        lons = [p[0] for p in pts]
        lats = [p[1] for p in pts]
        box = struct.pack("<4f", min(lons), max(lons), min(lats), max(lats))
        hdr += struct.pack("<i", len(binf)) + box
        atr += struct.pack("<i", z)
        binf += struct.pack("<h", len(pts)) + box
        binf += b"".join(struct.pack("<2f", lat, lon) for lon, lat in pts)
    for ext, data in ((".hdr", hdr), (".atr", atr), (".bin", binf)):
        with open(base + ext, "wb") as f:
            f.write(data)


def read_raster(path, folder, tag):
    """Values of a one-band raster, row by row, through GDAL's raw ENVI output."""
    raw = os.path.join(folder, tag + ".envi")
    run(["gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", path, raw])
    with open(raw, "rb") as f:
        data = f.read()
    nodata = None
    info = subprocess.run(["gdalinfo", path], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if "NoData Value=" in line:
            v = line.split("=")[1].strip()
            nodata = None if v.lower() == "nan" else float(v)
    vals = struct.unpack("<%df" % (len(data) // 4), data)
    return [None if (v != v or (nodata is not None and v == nodata)) else v for v in vals]


def scores(dem, grid, mask):
    errs = [grid[k] - dem.values[k] for k in mask]
    n = len(errs)
    rmse = math.sqrt(sum(e * e for e in errs) / n)
    terr = 0
    tol = 0.01 * dem.interval
    for k in mask:
        v = grid[k]
        r = v - dem.interval * round(v / dem.interval)
        if abs(r) <= tol:
            terr += 1
    return rmse, max(abs(e) for e in errs), sum(errs) / n, 100.0 * terr / n


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build-rel", help="build folder holding gridder")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--flex", default="0.3")
    ap.add_argument("--keep", help="work in this folder and leave it")
    ap.add_argument("--only", choices=["jacksboro", "vancouver"])
    ap.add_argument("--no-peers", action="store_true", help="gridder alone (for tuning)")
    args = ap.parse_args()

    gridder = shutil.which("gridder", path=os.path.abspath(os.path.join(args.build, "control")))
    importer = shutil.which("isocheck-import", path=os.path.abspath(os.path.join(args.build, "interchange")))
    if gridder is None:
        sys.exit("no gridder in %s/control" % args.build)
    folder = args.keep or tempfile.mkdtemp(prefix="bench_gridder.")
    os.makedirs(folder, exist_ok=True)

    for dem in (jacksboro(), topobathy()):
        if args.only and dem.name != args.only:
            continue
        tif = write_geotiff(dem, folder)
        gpkg = os.path.join(folder, dem.name + "_contours.gpkg")
        if os.path.exists(gpkg):
            os.remove(gpkg)
        run(["gdal_contour", "-q", "-i", str(dem.interval), "-a", "elev", tif, gpkg])
        csv_path = os.path.join(folder, dem.name + "_contours.csv")
        if os.path.exists(csv_path):
            os.remove(csv_path)
        run(["ogr2ogr", "-f", "CSV", csv_path, gpkg, "-lco", "GEOMETRY=AS_WKT"])
        lines = contour_vertices(csv_path)
        base = os.path.join(folder, dem.name.upper())
        import_cmd = [importer, "-q", "--overwrite", "-a", "elev", gpkg, base] if importer else None
        if import_cmd:
            import_time, import_peak = measured([import_cmd], folder)
        else:
            write_dataset(base, lines)
        xyz = os.path.join(folder, dem.name + ".xyz")
        with open(xyz, "w") as f:
            for z, pts in lines:
                for lon, lat in pts:
                    f.write("%.10f %.10f %g\n" % (lon, lat, z))

        w, e, s, n = dem.extent()
        half_lon, half_lat = dem.dlon / 2, dem.dlat / 2
        region = "-R%.12f/%.12f/%.12f/%.12f" % (w + half_lon, e - half_lon, s + half_lat,
                                                 n - half_lat)
        inc = "-I%.12f/%.12f" % (dem.dlon, dem.dlat)
        out = os.path.join(folder, dem.name + "_grid")
        bm = os.path.join(folder, dem.name + "_bm.xyz")
        grid_args = [gridder, base, out, "%0.8g" % dem.ul_lat, "%0.8g" % dem.ul_lon,
                     "%0.6g" % dem.dlat, "%0.6g" % dem.dlon, str(dem.rows), str(dem.cols),
                     args.flex]
        methods = [("gridder FLEX " + args.flex, [grid_args], out + ".tif")]
        if not args.no_peers:
            for t in ("0", "0.25"):
                nc = os.path.join(folder, "%s_surface_%s.nc" % (dem.name, t))
                methods.append(("gmt surface T" + t, [
                    [">", bm, ["gmt", "blockmean", xyz, region, inc]],
                    ["gmt", "surface", bm, region, inc, "-T" + t, "-G" + nc]], nc))
            lin = os.path.join(folder, dem.name + "_linear.tif")
            methods.append(("gdal_grid linear", [[
                "gdal_grid", "-q", "-a", "linear:nodata=%g" % NODATA, "-zfield", "elev", "-ot",
                "Float32", "-txe", repr(w), repr(e), "-tye", repr(n), repr(s), "-outsize",
                str(dem.cols), str(dem.rows), gpkg, lin]], lin))

        times = {m[0]: [] for m in methods}
        peaks = {m[0]: [] for m in methods}
        for _ in range(args.repeat):
            for label, cmds, _ in methods:
                t, p = measured(cmds, folder)
                times[label].append(t)
                peaks[label].append(p)

        grids = {label: read_raster(path, folder, "read_%d" % i)
                 for i, (label, _, path) in enumerate(methods)}
        # Inside the contoured area: every method has a value, and the node is not on the
        # DEM's outer border, where gdal_contour's lines end and disagree with the edge.
        mask = [k for k in range(len(dem.values))
                if 0 < k // dem.cols < dem.rows - 1 and 0 < k % dem.cols < dem.cols - 1 and
                all(g[k] is not None for g in grids.values())]
        print("\n%s: %d x %d nodes, %g m contours, %d vertices; %d nodes scored (%.1f %%)" %
              (dem.name, dem.cols, dem.rows, dem.interval, sum(len(p) for _, p in lines), len(mask),
               100.0 * len(mask) / len(dem.values)))
        truth_terr = scores(dem, dem.values, mask)[3]
        print("%-22s %8s %8s %8s %9s %9s %9s %8s" % ("method", "RMSE m", "max m", "bias m",
                                                     "terrace%", "covered%", "time s", "peak MB"))
        print("%-22s %8s %8s %8s %9.2f" % ("DEM itself", "", "", "", truth_terr))
        if import_cmd:
            print("%-22s %8s %8s %8s %9s %9s %9.4f %8.1f" % ("isocheck-import", "", "", "", "", "",
                                                           import_time, import_peak))
        for label, _, _ in methods:
            g = grids[label]
            rmse, mx, bias, terr = scores(dem, g, mask)
            cover = 100.0 * sum(v is not None for v in g) / len(g)
            print("%-22s %8.3f %8.2f %8.3f %9.2f %9.1f %9.4f %8.1f" % (
                label, rmse, mx, bias, terr, cover, statistics.median(times[label]),
                statistics.median(peaks[label])))
    if not args.keep:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
