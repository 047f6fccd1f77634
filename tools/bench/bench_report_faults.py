#!/usr/bin/python3
"""Recall and precision of isocheck-report on planted digitising faults, beside GRASS and GEOS.

Contours are made, not taken: synthetic terrain (cones, a crater, a ridge, a saddle, a
flat valley, in a projected CRS whose edges tilt once turned into latitude and longitude;
rolling terrain with nodata holes) and the two DEMs of Debian's python-matplotlib-data,
each contoured by gdal_contour. Into copies of each contour set one fault is planted per
copy, seeded, with OGR:

  wrong_level  a line's level moved by +-1 or +-2 intervals
  gap          2-6 cells cut out of a line
  pushed       a stretch of a line pushed across its neighbour
  spike        a vertex 3-10 cells out from the line
  duplicate    a stretch of a line copied, shifted 0.5-2 cells
  missing      one whole line deleted
  loop         a small loop tied into a line, crossing itself

A planted fault is found when a new finding (none of its kind within 5 view pixels on
the clean copy) lies within 5 view pixels of it; precision is the share of new findings
that do. The view is the report's: the whole dataset on its 640x480 screen. Peers on the
same copies: GRASS (v.clean tool=break, its break points, and the dangles of the broken
lines) and GEOS through shapely (lines that are not simple, pairwise meetings of lines of
different level). The clean copies' own finding counts are printed too.

  tools/bench/bench_report_faults.py --build build [--copies 30] [--jobs 4]
        [--no-peers] [--report-args "..."] [--keep DIR] [--only NAME]

Not a test: it takes minutes (GRASS dominates).
"""
import argparse
import csv
import math
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()

SAMPLES = "/usr/share/matplotlib/mpl-data/sample_data"
NODATA = -9999.0
KINDS = ["wrong_level", "gap", "pushed", "spike", "duplicate", "missing", "loop"]
HIT_PX = 5.0
SCREEN_W, SCREEN_H, MARGIN = 640, 480, 1.05


# ---------------------------------------------------------------- terrain

class Dem:
    def __init__(self, name, values, epsg, west, north, cell, interval):
        self.name, self.values, self.epsg = name, values.astype(np.float32), epsg
        self.west, self.north, self.cell, self.interval = west, north, cell, interval

    def write(self, path):
        rows, cols = self.values.shape
        ds = gdal.GetDriverByName("GTiff").Create(path, cols, rows, 1, gdal.GDT_Float32)
        ds.SetGeoTransform((self.west, self.cell, 0, self.north, 0, -self.cell))
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(self.epsg)
        ds.SetProjection(srs.ExportToWkt())
        band = ds.GetRasterBand(1)
        band.SetNoDataValue(NODATA)
        band.WriteArray(self.values)
        ds = None


def synthetic_utm():
    """Cones, a crater, a ridge, a saddle and a flat valley: 5 m contours, 10 m cells in
    UTM 33N far west of the central meridian, so the edges tilt in lat/lon."""
    n = 320
    y, x = np.mgrid[0:n, 0:n].astype(np.float64)
    z = 200.0 + 0.15 * x
    z += 90 * np.exp(-((x - 80) ** 2 + (y - 90) ** 2) / (2 * 30.0 ** 2))  # smooth hill
    z += 70 * np.maximum(0, 1 - np.hypot(x - 230, y - 70) / 45)  # cone
    r = np.hypot(x - 220, y - 230)
    z += 60 * np.exp(-((r - 35) / 12.0) ** 2) - 30 * np.exp(-(r / 18.0) ** 2)  # crater
    z += 50 * np.exp(-((x - 0.6 * y - 20) / 14.0) ** 2) * (y > 150)  # ridge
    # A saddle between two hills.
    z += 45 * np.exp(-((x - 60) ** 2 + (y - 250) ** 2) / 600.0)
    z += 45 * np.exp(-((x - 120) ** 2 + (y - 260) ** 2) / 600.0)
    # A flat valley floor.
    valley = np.exp(-((y - 170) / 18.0) ** 2) * (x > 100) * (x < 300)
    z = z * (1 - valley) + 190.0 * valley
    return Dem("synthetic_utm", z, 32633, 200000.0, 5100000.0, 10.0, 5)


def synthetic_holes():
    """Rolling terrain with nodata holes and a ragged rim: 20 m contours, lat/lon."""
    n = 300
    y, x = np.mgrid[0:n, 0:n].astype(np.float64)
    z = (400 + 120 * np.sin(x / 23.0) * np.cos(y / 31.0) + 80 * np.sin((x + 2 * y) / 47.0)
         + 60 * np.cos(x / 71.0 - y / 53.0))
    holes = np.zeros_like(z, dtype=bool)
    rng = np.random.RandomState(7)
    for _ in range(6):
        cx, cy, rad = rng.uniform(40, 260), rng.uniform(40, 260), rng.uniform(6, 18)
        holes |= np.hypot(x - cx, y - cy) < rad
    holes |= (x + 0.4 * y) < 35  # a cut corner
    z[holes] = NODATA
    cell = 20.0 / 111000.0
    return Dem("synthetic_holes", z, 4326, 9.5, 47.2, cell, 20)


def npz(path):
    with np.load(path) as a:
        return {k: a[k] for k in a.files}


def jacksboro():
    a = npz(os.path.join(SAMPLES, "jacksboro_fault_dem.npz"))
    d = float(a["dx"])
    north = max(float(a["ymin"]), float(a["ymax"]))
    return Dem("jacksboro", a["elevation"].astype(np.float64), 4326, float(a["xmin"]), north, d, 20)


def vancouver():
    a = npz(os.path.join(SAMPLES, "topobathy.npz"))
    lat, lon = a["latitude"], a["longitude"]
    topo = a["topo"][::-1].astype(np.float64)
    d = float((lon[-1] - lon[0]) / (len(lon) - 1))
    dlat = float((lat[-1] - lat[0]) / (len(lat) - 1))
    # Square cells: the rows resampled onto the longitude step.
    rows = int(round((lat[-1] - lat[0]) / d)) + 1
    src = np.linspace(0, topo.shape[0] - 1, rows)
    idx = np.clip(np.round(src).astype(int), 0, topo.shape[0] - 1)
    del dlat
    return Dem("vancouver", topo[idx], 4326, float(lon[0]) - 360.0 - d / 2,
               float(lat[-1]) + d / 2, d, 100)


DEMS = [synthetic_utm, synthetic_holes, jacksboro, vancouver]


# ---------------------------------------------------------------- contours and faults

def read_lines(gpkg):
    ds = ogr.Open(gpkg)
    layer = ds.GetLayer(0)
    srs = layer.GetSpatialRef().ExportToWkt()
    lines = []
    for feat in layer:
        g = feat.GetGeometryRef()
        parts = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())] \
            if g.GetGeometryCount() > 0 and g.GetGeometryType() != ogr.wkbLineString else [g]
        for p in parts:
            pts = np.array(p.GetPoints(), dtype=np.float64)[:, :2]
            if len(pts) >= 2:
                lines.append([float(feat.GetField("elev")), pts])
    return srs, lines


def write_lines(path, srs_wkt, lines):
    if os.path.exists(path):
        os.remove(path)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromWkt(srs_wkt)
    layer = ds.CreateLayer("contour", srs, ogr.wkbLineString)
    layer.CreateField(ogr.FieldDefn("elev", ogr.OFTReal))
    layer.StartTransaction()
    for z, pts in lines:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("elev", z)
        g = ogr.Geometry(ogr.wkbLineString)
        for x, y in pts:
            g.AddPoint_2D(float(x), float(y))
        f.SetGeometry(g)
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds = None


def arc(pts):
    return np.concatenate([[0.0], np.cumsum(np.hypot(*np.diff(pts, axis=0).T))])


def normal_at(pts, i):
    a, b = pts[max(i - 1, 0)], pts[min(i + 1, len(pts) - 1)]
    t = b - a
    t = t / (np.hypot(*t) or 1.0)
    return t, np.array([-t[1], t[0]])


def long_lines(lines, cell, min_len):
    return [k for k, (_, p) in enumerate(lines) if arc(p)[-1] >= min_len * cell]


def between_levels(lines, k, iv, cell):
    """Whether line k runs between lines of the levels below and above it (within 15
    cells of most of it): a hilltop's top ring deleted, or relabelled as the ring around
    it, leaves contours that no check can tell from real ones, so such lines are not
    planted on."""
    z, p = lines[k]
    sample = p[::max(1, len(p) // 12)]
    for want in (z - iv, z + iv):
        near = 0
        for zz, q in lines:
            if zz != want:
                continue
            d = np.hypot(sample[:, None, 0] - q[None, ::2, 0], sample[:, None, 1] - q[None, ::2, 1])
            near = np.maximum(near, (d.min(1) < 15 * cell).astype(int))
        if np.mean(near) < 0.5:
            return False
    return True


def plant(kind, lines, dem, rng):
    """A copy of lines with one fault of kind; returns (lines, fault points in source
    units), or None when the copy has no room for it."""
    cell, iv = dem.cell, dem.interval
    out = [[z, p.copy()] for z, p in lines]
    cand = long_lines(lines, cell, 30)
    if not cand:
        return None
    k = rng.choice(cand)
    z, p = out[k]
    s = arc(p)
    if kind in ("wrong_level", "missing") and not between_levels(lines, k, iv, cell):
        return None
    if kind == "wrong_level":
        out[k][0] = z + iv * rng.choice([-2, -1, 1, 2])
        return out, p
    if kind == "missing":
        del out[k]
        return out, p
    # A place along the line, away from its ends.
    at = rng.uniform(10 * cell, s[-1] - 10 * cell)
    i = int(np.searchsorted(s, at))
    i = min(max(i, 2), len(p) - 3)
    t, nrm = normal_at(p, i)
    if kind == "gap":
        g = rng.uniform(2, 6) * cell
        lo, hi = at - g / 2, at + g / 2
        a = p[s <= lo]
        b = p[s >= hi]
        if len(a) < 2 or len(b) < 2:
            return None
        gone = p[(s > lo) & (s < hi)]
        closed = np.allclose(p[0], p[-1])
        if closed:
            out[k][1] = np.concatenate([b, a[1:]])
        else:
            out[k][1] = a
            out.append([z, b])
        return out, np.concatenate([a[-1:], gone, b[:1]])
    if kind == "spike":
        h = rng.uniform(3, 10) * cell * rng.choice([-1, 1])
        tip = (p[i] + p[i + 1]) / 2 + nrm * h
        out[k][1] = np.concatenate([p[:i + 1], [tip], p[i + 1:]])
        return out, np.array([p[i], tip, p[i + 1]])
    if kind == "duplicate":
        shift = rng.uniform(0.5, 2) * cell
        ang = rng.uniform(0, 2 * math.pi)
        n = rng.randint(20, 60)
        lo = max(0, i - n // 2)
        piece = p[lo:lo + n] + shift * np.array([math.cos(ang), math.sin(ang)])
        if len(piece) < 5:
            return None
        out.append([z, piece])
        return out, piece
    if kind == "loop":
        r = rng.uniform(1.5, 3) * cell
        c = p[i]
        loop = [c + t * 2 * r, c + t * r + nrm * 1.5 * r, c + t * r - nrm * 0.8 * r]
        out[k][1] = np.concatenate([p[:i + 1], loop, p[i + 1:]])
        return out, np.concatenate([[c], loop])
    if kind == "pushed":
        # The nearest point of a line of another level, on either side.
        best = None
        for m, (zz, q) in enumerate(lines):
            if zz == z:
                continue
            d = np.hypot(*(q - p[i]).T)
            j = int(np.argmin(d))
            if d[j] < 20 * cell and (best is None or d[j] < best[0]):
                best = (d[j], q[j])
        if best is None:
            return None
        push = (best[1] - p[i]) * rng.uniform(1.4, 2.0)
        width = max(3 * cell, best[0] * 1.5)
        w = np.exp(-((s - s[i]) / width) ** 2)
        moved = p + w[:, None] * push[None, :]
        out[k][1] = moved
        sel = w > 0.05
        return out, moved[sel]
    raise ValueError(kind)


# ---------------------------------------------------------------- runs

def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


class View:
    """Pixels of the report's view of a dataset: degrees per pixel as its frame sets."""

    def __init__(self, base):
        raw = np.fromfile(base + ".hdr", dtype=np.uint8)
        n = int(np.frombuffer(raw[:2].tobytes(), "<i2")[0])
        rec = np.frombuffer(raw[2:2 + 20 * n].tobytes(), dtype=np.dtype(
            [("off", "<i4"), ("lon0", "<f4"), ("lon1", "<f4"), ("lat0", "<f4"), ("lat1", "<f4")]))
        minlat, maxlat = float(rec["lat0"].min()), float(rec["lat1"].max())
        minlon, maxlon = float(rec["lon0"].min()), float(rec["lon1"].max())
        cos = math.cos(math.radians((minlat + maxlat) / 2))
        s = max((maxlon - minlon) * cos / SCREEN_W, (maxlat - minlat) / SCREEN_H) * MARGIN
        self.lat_px, self.lon_px = s, s / cos

    def px(self, lonlat):
        a = np.asarray(lonlat, dtype=np.float64).reshape(-1, 2)
        return np.stack([a[:, 0] / self.lon_px, a[:, 1] / self.lat_px], axis=1)


def to_lonlat(srs_wkt, pts):
    src = osr.SpatialReference()
    src.ImportFromWkt(srs_wkt)
    dst = osr.SpatialReference()
    dst.ImportFromEPSG(4326)
    for s in (src, dst):
        s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    if src.IsSame(dst):
        return np.asarray(pts, dtype=np.float64).reshape(-1, 2)
    tr = osr.CoordinateTransformation(src, dst)
    pts = np.asarray(pts, dtype=np.float64).reshape(-1, 2)
    if len(pts) == 0:
        return pts
    return np.array(tr.TransformPoints(pts.tolist()))[:, :2]


def dist_to_polyline(q, poly):
    """Pixels from each point of q to the polyline poly (both in pixels)."""
    if len(q) == 0:
        return np.zeros(0)
    if len(poly) == 1:
        return np.hypot(*(q - poly[0]).T)
    a, b = poly[:-1], poly[1:]
    ab = b - a
    L = np.maximum((ab ** 2).sum(1), 1e-30)
    d = np.full(len(q), np.inf)
    for k in range(0, len(q), 256):
        qq = q[k:k + 256, None, :]
        t = np.clip(((qq - a) * ab).sum(2) / L, 0, 1)
        c = a + t[..., None] * ab
        d[k:k + 256] = np.hypot(*(qq - c).transpose(2, 0, 1)).min(1)
    return d


def report_findings(tool, base, csv_path, extra):
    subprocess.run([tool, "-q", "--exit-zero", "--csv", csv_path] + extra + [base], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    out = []
    with open(csv_path, newline="") as f:
        for row in csv.DictReader(f):
            out.append((row["kind"], float(row["lon"]), float(row["lat"])))
    return out


def geos_findings(lines):
    from shapely.geometry import LineString, Point, MultiPoint
    from shapely.strtree import STRtree
    from shapely.ops import unary_union
    found = []
    geoms = []
    for z, pts in lines:
        g = LineString(pts)
        geoms.append(g)
        if not g.is_simple:
            noded = unary_union(g)
            ends = {}
            parts = getattr(noded, "geoms", [noded])
            for part in parts:
                for c in (part.coords[0], part.coords[-1]):
                    ends[c] = ends.get(c, 0) + 1
            for c, n in ends.items():
                if n >= 3:
                    found.append(("not_simple", c[0], c[1]))
    import warnings
    warnings.simplefilter("ignore")
    tree = STRtree(geoms)
    index = {id(g): k for k, g in enumerate(geoms)}
    for k, g in enumerate(geoms):
        for o in tree.query(g):
            m = index[id(o)]
            if m <= k or lines[m][0] == lines[k][0] or not g.intersects(o):
                continue
            x = g.intersection(o)
            for pt in getattr(x, "geoms", [x]):
                r = pt.representative_point()
                found.append(("meeting", r.x, r.y))
    return found


GRASS_SCRIPT = r'''
import sys, grass.script as gs
from collections import Counter
for gpkg, out in zip(sys.argv[1::2], sys.argv[2::2]):
    gs.run_command("v.in.ogr", input=gpkg, output="c", flags="o", overwrite=True, quiet=True,
                   min_area=0, snap=-1)
    gs.run_command("v.clean", input="c", output="b", tool="break", error="e", overwrite=True,
                   quiet=True)
    rows = []
    for line in gs.read_command("v.out.ascii", input="e", format="point", separator=",", layer=-1,
                                quiet=True).splitlines():
        if line.strip():
            x, y = line.split(",")[:2]
            rows.append("break,%s,%s" % (x, y))
    # Dangles: the nodes of the broken lines that end one line only.
    ends = Counter()
    body = gs.read_command("v.out.ascii", input="b", format="standard", type="line",
                           quiet=True).split("\n")
    k = 0
    while k < len(body) and not body[k].startswith("VERTI"):
        k += 1
    k += 1
    while k < len(body):
        head = body[k].split()
        k += 1
        if len(head) < 2:
            continue
        n, cats = int(head[1]), int(head[2]) if len(head) > 2 else 0
        pts = body[k:k + n]
        k += n + cats
        if head[0] == "L" and n >= 2:
            for p in (pts[0], pts[-1]):
                ends[tuple(p.split()[:2])] += 1
    for (x, y), n in ends.items():
        if n == 1:
            rows.append("dangle,%s,%s" % (x, y))
    with open(out, "w") as f:
        f.write("\n".join(rows))
'''


def grass_findings(epsg, jobs, folder):
    """Runs GRASS once over every copy: {gpkg: [(kind, x, y)]}."""
    script = os.path.join(folder, "grass_checks.py")
    with open(script, "w") as f:
        f.write(GRASS_SCRIPT)
    args = []
    for gpkg in jobs:
        args += [gpkg, gpkg + ".grass.txt"]
    subprocess.run(["grass", "--tmp-location", "EPSG:%d" % epsg, "--exec", "python3", script] + args,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    out = {}
    for gpkg in jobs:
        rows = []
        with open(gpkg + ".grass.txt") as f:
            for line in f:
                k, x, y = line.strip().split(",")
                rows.append((k, float(x), float(y)))
        out[gpkg] = rows
    return out


def score(view, clean, faulted, fault_px, explain=None):
    """New findings of faulted (none of their kind within HIT_PX on clean), and how many
    of them lie within HIT_PX of the fault."""
    from scipy.spatial import cKDTree
    trees = {}
    for kind in {c[0] for c in clean}:
        trees[kind] = cKDTree(view.px([(c[1], c[2]) for c in clean if c[0] == kind]))
    new = []
    kinds = []
    for kind, x, y in faulted:
        q = view.px([(x, y)])[0]
        tree = trees.get(kind)
        if tree is not None and tree.query(q, distance_upper_bound=HIT_PX + 1e-9)[0] <= HIT_PX:
            continue
        new.append(q)
        kinds.append(kind)
    if not new:
        return 0, 0
    d = dist_to_polyline(np.array(new), fault_px)
    if explain is not None:
        explain.extend("%s %.1fpx" % (k, dd) for k, dd in zip(kinds, d))
    return len(new), int((d <= HIT_PX).sum())


def bench_dataset(job):
    make, args, folder = job
    dem = make()
    work = os.path.join(folder, dem.name)
    os.makedirs(work, exist_ok=True)
    tif = os.path.join(work, dem.name + ".tif")
    dem.write(tif)
    clean_gpkg = os.path.join(work, "clean.gpkg")
    if os.path.exists(clean_gpkg):
        os.remove(clean_gpkg)
    run(["gdal_contour", "-q", "-i", str(dem.interval), "-a", "elev", tif, clean_gpkg])
    srs, lines = read_lines(clean_gpkg)
    importer = os.path.join(args.build, "interchange", "isocheck-import")
    report = os.path.join(args.build, "report", "isocheck-report")
    extra = args.report_args.split()
    outline = ["--outline", tif] if args.outline else []

    def imported(gpkg, base):
        run([importer, "-q", "--overwrite", "-a", "elev"] + outline + [gpkg, base])
        return base

    clean_base = imported(clean_gpkg, os.path.join(work, "CLEAN"))
    view = View(clean_base)
    clean_found = {"isocheck": report_findings(report, clean_base, clean_base + ".csv", extra)}
    if not args.no_peers:
        clean_found["GEOS"] = [(k,) + tuple(to_lonlat(srs, [(x, y)])[0]) for k, x, y in
                               geos_findings(lines)]
    copies = []
    rng = random.Random("%s-%d" % (dem.name, args.seed))
    for kind in KINDS:
        made = 0
        tries = 0
        while made < args.copies and tries < args.copies * 20:
            tries += 1
            planted = plant(kind, lines, dem, rng)
            if planted is None:
                continue
            fl, fault = planted
            name = "%s_%02d" % (kind, made)
            gpkg = os.path.join(work, name + ".gpkg")
            write_lines(gpkg, srs, fl)
            fault_ll = to_lonlat(srs, fault)
            fault_px = view.px(fault_ll)
            if args.keep:
                np.savetxt(os.path.join(work, name + ".fault.txt"), fault_ll)
            copies.append((kind, name, gpkg, fl, fault_px))
            made += 1
    grass = {}
    seconds = {"isocheck": 0.0, "GRASS": 0.0, "GEOS": 0.0}
    runs = {"isocheck": 0, "GRASS": 0, "GEOS": 0}
    peer_copies = [c for c in copies if int(c[1].rsplit("_", 1)[1]) < args.peer_copies]
    if not args.no_peers:
        t0 = time.perf_counter()
        grass = grass_findings(dem.epsg, [clean_gpkg] + [c[2] for c in peer_copies], work)
        seconds["GRASS"] += time.perf_counter() - t0
        runs["GRASS"] += len(peer_copies) + 1
        clean_found["GRASS"] = [(k,) + tuple(to_lonlat(srs, [(x, y)])[0]) for k, x, y in
                                grass[clean_gpkg]]
    tools = ["isocheck"] + ([] if args.no_peers else ["GRASS", "GEOS"])
    # tally[tool][kind] = [found, planted, new, near]
    tally = {t: {k: [0, 0, 0, 0] for k in KINDS} for t in tools}
    misses = []
    for kind, name, gpkg, fl, fault_px in copies:
        base = imported(gpkg, os.path.join(work, name.upper()))
        t0 = time.perf_counter()
        found = {"isocheck": report_findings(report, base, base + ".csv", extra)}
        seconds["isocheck"] += time.perf_counter() - t0
        runs["isocheck"] += 1
        peers = not args.no_peers and gpkg in grass
        if peers:
            t0 = time.perf_counter()
            found["GEOS"] = [(k,) + tuple(to_lonlat(srs, [(x, y)])[0]) for k, x, y in
                             geos_findings(fl)]
            seconds["GEOS"] += time.perf_counter() - t0
            runs["GEOS"] += 1
            found["GRASS"] = [(k,) + tuple(to_lonlat(srs, [(x, y)])[0]) for k, x, y in grass[gpkg]]
        for t in tools:
            if t not in found:
                continue
            cf = clean_found[t]
            why = [] if t == "isocheck" else None
            new, near = score(view, cf, found[t], fault_px, why)
            if why is not None and (near == 0 or near < new):
                misses.append(name + "[" + ", ".join(why) + "]")
                why = None
            row = tally[t][kind]
            row[0] += near > 0
            row[1] += 1
            row[2] += new
            row[3] += near
    clean_counts = {}
    for t in tools:
        counts = {}
        for k, _, _ in clean_found[t]:
            counts[k] = counts.get(k, 0) + 1
        clean_counts[t] = counts
    if not args.keep:
        shutil.rmtree(work)
    per_run = {t: seconds[t] / runs[t] for t in tools if runs[t]}
    return dem.name, len(lines), tally, clean_counts, misses, per_run


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build", help="build folder holding the programs")
    ap.add_argument("--copies", type=int, default=30, help="copies per kind and dataset")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4, help="datasets benchmarked at once")
    ap.add_argument("--no-peers", action="store_true", help="isocheck-report alone")
    ap.add_argument("--peer-copies", type=int, default=10,
                    help="copies per kind the peers check (GRASS takes seconds a copy)")
    ap.add_argument("--no-outline", dest="outline", action="store_false",
                    help="import without the DEM's valid-data outline")
    ap.add_argument("--report-args", default="", help="more arguments for isocheck-report")
    ap.add_argument("--only", help="one dataset by name")
    ap.add_argument("--keep", help="work in this folder and leave it")
    ap.add_argument("--misses", action="store_true", help="name the copies isocheck missed")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    folder = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="bench_faults.")
    os.makedirs(folder, exist_ok=True)
    makers = [m for m in DEMS if not args.only or m.__name__ == args.only]
    jobs = [(m, args, folder) for m in makers]
    with multiprocessing.Pool(min(args.jobs, len(jobs))) as pool:
        results = pool.map(bench_dataset, jobs)
    tools = list(results[0][2].keys())
    total = {t: {k: [0, 0, 0, 0] for k in KINDS} for t in tools}
    print("clean datasets: findings per kind")
    for name, nlines, tally, clean_counts, misses, per_run in results:
        text = "; ".join("%s %s" % (t, ", ".join("%s %d" % kv for kv in sorted(c.items())) or "none")
                         for t, c in clean_counts.items())
        print("  %-16s %5d lines  %s" % (name, nlines, text))
        for t in tools:
            for k in KINDS:
                total[t][k] = [a + b for a, b in zip(total[t][k], tally[t][k])]
        print("  %-16s seconds a copy: %s" % ("", ", ".join("%s %.3f" % kv for kv in per_run.items())))
        if args.misses and misses:
            print("    isocheck missed or off:\n      " + "\n      ".join(misses))
    if not args.no_peers:
        print("\n(GRASS and GEOS: the first %d copies of each kind)" % args.peer_copies)
    head = "%-14s" % "planted fault" + "".join("  %-18s" % (t + " R / P") for t in tools)
    print("\n" + head)
    allrow = {t: [0, 0, 0, 0] for t in tools}
    for k in KINDS:
        cells = []
        for t in tools:
            f, n, new, near = total[t][k]
            allrow[t] = [a + b for a, b in zip(allrow[t], total[t][k])]
            cells.append("  %-18s" % ("%5.1f / %s" % (100.0 * f / max(n, 1),
                                                      "%5.1f" % (100.0 * near / new) if new else "  -  ")))
        print("%-14s" % k + "".join(cells))
    cells = []
    for t in tools:
        f, n, new, near = allrow[t]
        cells.append("  %-18s" % ("%5.1f / %s" % (100.0 * f / max(n, 1),
                                                  "%5.1f" % (100.0 * near / new) if new else "  -  ")))
    print("%-14s" % "all" + "".join(cells))
    print("%-14s" % "copies" + "".join("  %-18d" % allrow[t][1] for t in tools))
    if not args.keep:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
