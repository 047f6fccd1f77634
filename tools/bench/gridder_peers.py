"""The methods the gridder benchmark compares, each run on one case's contours.

gridder runs on the imported dataset in lat/lon. Every peer runs on a metric copy of the
same contours: the equidistant cylindrical projection true at the grid's middle latitude,
in which the lat/lon grid's nodes form a regular grid of metres, so every method fills
exactly the same nodes. Each method returns (values rows x cols with NaN where it gives
none, seconds of its own work).
"""
import os
import shutil
import subprocess
import sys
import time

import numpy as np
from osgeo import gdal, ogr, osr

gdal.UseExceptions()


def run(cmd, **kw):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if p.returncode != 0:
        sys.exit("failed (%d): %s\n%s%s" % (p.returncode, " ".join(map(str, cmd)),
                                             p.stdout.decode(), p.stderr.decode()))
    return p


def timed(cmds, **kw):
    start = time.perf_counter()
    for c in cmds:
        run(c, **kw)
    return time.perf_counter() - start


class MetricGrid:
    """The case's nodes in the metric projection: x0 + j dx east, y0 - i dy north."""

    def __init__(self, case):
        ul_lat, ul_lon, dlat, dlon, rows, cols = case.grid
        lat_mid = ul_lat - dlat * (rows - 1) / 2
        lon_mid = ul_lon + dlon * (cols - 1) / 2
        self.proj4 = ("+proj=eqc +lat_ts=%.10f +lat_0=0 +lon_0=%.10f +datum=WGS84 +units=m +no_defs"
                      % (lat_mid, lon_mid))
        srs = osr.SpatialReference()
        srs.ImportFromProj4(self.proj4)
        wgs = osr.SpatialReference()
        wgs.ImportFromEPSG(4326)
        wgs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        t = osr.CoordinateTransformation(wgs, srs)
        corners = t.TransformPoints([(ul_lon, ul_lat), (ul_lon + (cols - 1) * dlon,
                                                        ul_lat - (rows - 1) * dlat),
                                     (ul_lon + (cols // 2) * dlon, ul_lat - (rows // 3) * dlat)])
        (self.x0, self.y0, _), (x1, y1, _), (xm, ym, _) = corners
        self.rows, self.cols = rows, cols
        self.dx = (x1 - self.x0) / (cols - 1)
        self.dy = (self.y0 - y1) / (rows - 1)
        # The projection maps lat/lon linearly: a middle node lands on its place.
        assert abs(xm - (self.x0 + (cols // 2) * self.dx)) < 1e-6 * self.dx
        assert abs(ym - (self.y0 - (rows // 3) * self.dy)) < 1e-6 * self.dy
        self.srs = srs

    def edges(self):
        """West, east, south, north of the cells around the nodes."""
        w = self.x0 - self.dx / 2
        n = self.y0 + self.dy / 2
        return w, w + self.cols * self.dx, n - self.rows * self.dy, n

    def xy(self):
        x = self.x0 + self.dx * np.arange(self.cols)
        y = self.y0 - self.dy * np.arange(self.rows)
        return np.meshgrid(x, y)


def read_grid(path, mg):
    """A raster's values at the metric grid's nodes (its nodes must be them), NaN for nodata."""
    ds = gdal.Open(path)
    band = ds.GetRasterBand(1)
    a = band.ReadAsArray().astype(np.float64)
    nd = band.GetNoDataValue()
    if nd is not None and not np.isnan(nd):
        a[a == nd] = np.nan
    gt = ds.GetGeoTransform()
    if gt[5] > 0:
        a = a[::-1]
        top = gt[3] + gt[5] * ds.RasterYSize
    else:
        top = gt[3]
    if a.shape != (mg.rows, mg.cols) or abs(gt[0] - (mg.x0 - mg.dx / 2)) > 1e-3 * mg.dx or \
            abs(top - (mg.y0 + mg.dy / 2)) > 1e-3 * mg.dy:
        sys.exit("%s: its nodes are not the grid's (%s %s)" % (path, a.shape, gt))
    return a


def read_lat_lon_grid(path, case):
    ds = gdal.Open(path)
    band = ds.GetRasterBand(1)
    a = band.ReadAsArray().astype(np.float64)
    nd = band.GetNoDataValue()
    if nd is not None:
        a[a == nd] = np.nan
    if a.shape != case.grid[4:]:
        sys.exit("%s: %s nodes, not %s" % (path, a.shape, case.grid[4:]))
    return a


class Peers:
    """One case's inputs for the peers: the metric contours and their vertices."""

    def __init__(self, case, contours, folder):
        self.case, self.folder = case, folder
        self.mg = MetricGrid(case)
        self.metric = os.path.join(folder, "metric.gpkg")
        if os.path.exists(self.metric):
            os.remove(self.metric)
        run(["ogr2ogr", "-t_srs", self.mg.proj4, self.metric, contours])
        pts, z = [], []
        ds = ogr.Open(self.metric)
        layer = ds.GetLayer(0)
        for f in layer:
            g = f.GetGeometryRef()
            level = f.GetField("elev")
            for part in range(max(g.GetGeometryCount(), 1)):
                line = g.GetGeometryRef(part) if g.GetGeometryCount() else g
                for k in range(line.GetPointCount()):
                    pts.append(line.GetPoint_2D(k))
                    z.append(level)
        xyz = np.unique(np.column_stack([np.array(pts), np.array(z)]), axis=0)
        # One level per place: the first.
        _, first = np.unique(xyz[:, :2], axis=0, return_index=True)
        self.xyz = xyz[np.sort(first)]
        self.xyz_path = os.path.join(folder, "metric.xyz")
        np.savetxt(self.xyz_path, self.xyz, fmt="%.4f %.4f %.6g")

    # gmt surface after blockmean, tension T.
    def gmt_surface(self, tension):
        mg = self.mg
        region = "-R%.6f/%.6f/%.6f/%.6f" % (mg.x0, mg.x0 + (mg.cols - 1) * mg.dx,
                                            mg.y0 - (mg.rows - 1) * mg.dy, mg.y0)
        inc = "-I%.8f/%.8f" % (mg.dx, mg.dy)
        bm = os.path.join(self.folder, "bm.xyz")
        nc = os.path.join(self.folder, "surface_%s.nc" % tension)
        start = time.perf_counter()
        # In the case's folder, where GMT leaves its gmt.history.
        with open(bm, "w") as out:
            subprocess.run(["gmt", "blockmean", self.xyz_path, region, inc], stdout=out, check=True,
                           cwd=self.folder)
        run(["gmt", "surface", bm, region, inc, "-T" + tension, "-G" + nc], cwd=self.folder)
        return read_grid(nc, self.mg), time.perf_counter() - start

    def gdal_grid(self, algorithm):
        mg = self.mg
        w, e, s, n = mg.edges()
        out = os.path.join(self.folder, "gdal_grid_%s.tif" % algorithm.split(":")[0])
        seconds = timed([["gdal_grid", "-q", "-a", algorithm, "-zfield", "elev", "-ot", "Float32",
                          "-txe", repr(w), repr(e), "-tye", repr(n), repr(s), "-outsize",
                          str(mg.cols), str(mg.rows), self.metric, out]])
        return read_grid(out, mg), seconds

    def linear(self):
        return self.gdal_grid("linear:nodata=-9999")

    def invdist(self):
        # invdist over every vertex for every node is hours; the nearest 16 within a
        # quarter of the diagonal is the form a user would run.
        mg = self.mg
        radius = 0.25 * np.hypot(mg.cols * mg.dx, mg.rows * mg.dy)
        return self.gdal_grid("invdistnn:power=2:radius=%.3f:max_points=16:nodata=-9999" % radius)

    def grass(self):
        """r.surf.contour and v.surf.rst in one GRASS session: (values, seconds) of each."""
        mg = self.mg
        w, e, s, n = mg.edges()
        template = os.path.join(self.folder, "grass_template.tif")
        ds = gdal.GetDriverByName("GTiff").Create(template, 1, 1, 1, gdal.GDT_Byte)
        ds.SetGeoTransform((w, e - w, 0, n, 0, s - n))
        ds.SetProjection(mg.srs.ExportToWkt())
        ds = None
        job = os.path.join(self.folder, "grass_job.sh")
        f = self.folder
        with open(job, "w") as out:
            out.write(f"""set -e
now() {{ date +%s.%N; }}
v.in.ogr -o --q input={self.metric} output=c
g.region n={n!r} s={s!r} e={e!r} w={w!r} rows={mg.rows} cols={mg.cols}
t0=$(now)
v.to.rast --q input=c output=cr use=attr attribute_column=elev type=line
r.surf.contour --q input=cr output=rsc
t1=$(now)
v.surf.rst --q input=c zcolumn=elev elevation=rst
t2=$(now)
r.out.gdal --q --overwrite -c -f input=rsc output={f}/rsc.tif format=GTiff type=Float32 nodata=-9999
r.out.gdal --q --overwrite -c -f input=rst output={f}/rst.tif format=GTiff type=Float32 nodata=-9999
echo "$t0 $t1 $t2" > {f}/grass_times.txt
""")
        run(["grass", "--tmp-location", template, "--exec", "sh", job])
        with open(os.path.join(f, "grass_times.txt")) as t:
            t0, t1, t2 = (float(v) for v in t.read().split())
        return ((read_grid(os.path.join(f, "rsc.tif"), mg), t1 - t0),
                (read_grid(os.path.join(f, "rst.tif"), mg), t2 - t1))

    def scipy_cubic(self):
        from scipy.interpolate import griddata
        x, y = self.mg.xy()
        start = time.perf_counter()
        v = griddata(self.xyz[:, :2], self.xyz[:, 2], (x, y), method="cubic")
        return v, time.perf_counter() - start

    def thin_plate(self):
        from scipy.interpolate import RBFInterpolator
        x, y = self.mg.xy()
        start = time.perf_counter()
        # A global thin-plate spline of every vertex is out of reach; the nearest 64.
        f = RBFInterpolator(self.xyz[:, :2], self.xyz[:, 2], kernel="thin_plate_spline",
                            neighbors=64)
        v = f(np.column_stack([x.ravel(), y.ravel()])).reshape(x.shape)
        return v, time.perf_counter() - start


PEERS = ["gmt surface T0", "gmt surface T0.25", "gdal_grid linear", "gdal_grid invdist",
         "r.surf.contour", "v.surf.rst", "scipy cubic", "thin-plate RBF"]


def run_peers(peers, wanted):
    out = {}
    if "gmt surface T0" in wanted:
        out["gmt surface T0"] = peers.gmt_surface("0")
    if "gmt surface T0.25" in wanted:
        out["gmt surface T0.25"] = peers.gmt_surface("0.25")
    if "gdal_grid linear" in wanted:
        out["gdal_grid linear"] = peers.linear()
    if "gdal_grid invdist" in wanted:
        out["gdal_grid invdist"] = peers.invdist()
    if "r.surf.contour" in wanted or "v.surf.rst" in wanted:
        rsc, rst = peers.grass()
        if "r.surf.contour" in wanted:
            out["r.surf.contour"] = rsc
        if "v.surf.rst" in wanted:
            out["v.surf.rst"] = rst
    if "scipy cubic" in wanted:
        out["scipy cubic"] = peers.scipy_cubic()
    if "thin-plate RBF" in wanted:
        out["thin-plate RBF"] = peers.thin_plate()
    return out
