"""Terrain for the gridder benchmark: forms made here, and the two real DEMs of Debian's
python-matplotlib-data.

Every case is a DEM written as a GeoTIFF in its source CRS, the lat/lon grid the methods
fill, and the truth at that grid's nodes (NaN outside the data). The made forms are
functions of east and north metres from the middle of the area, so the truth at a node
is the form itself, wherever the node lies.
"""
import math
import os

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()

SAMPLES = "/usr/share/matplotlib/mpl-data/sample_data"
NODATA = -9999.0

# The made forms: about 3.3 x 2.9 km at about 11 m, in the middle of the Alps' latitude.
ROWS, COLS = 260, 300
LAT0, LON0 = 45.3, 7.1
DLAT = 0.0001
DLON = 0.00014
M_PER_DEG_LAT = 111132.954 - 559.822 * math.cos(2 * math.radians(LAT0))
M_PER_DEG_LON = 111412.84 * math.cos(math.radians(LAT0))


class Case:
    """One benchmark task: grid (ul_lat, ul_lon, dlat, dlon, rows, cols), truth rows x
    cols (NaN where there is no data), dem the GeoTIFF to contour, interval."""

    def __init__(self, name, interval, dem, grid, truth):
        self.name, self.interval, self.dem, self.grid, self.truth = name, interval, dem, grid, truth

    def node_lat_lon(self):
        ul_lat, ul_lon, dlat, dlon, rows, cols = self.grid
        lat = ul_lat - dlat * np.arange(rows)
        lon = ul_lon + dlon * np.arange(cols)
        return np.meshgrid(lat, lon, indexing="ij")


def srs_of(text):
    s = osr.SpatialReference()
    s.SetFromUserInput(text)
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return s


def write_dem(path, values, geotransform, srs):
    """values rows x cols, NaN for nodata, north-up."""
    rows, cols = values.shape
    ds = gdal.GetDriverByName("GTiff").Create(path, cols, rows, 1, gdal.GDT_Float32)
    ds.SetGeoTransform(geotransform)
    ds.SetProjection(srs_of(srs).ExportToWkt())
    band = ds.GetRasterBand(1)
    band.SetNoDataValue(NODATA)
    band.WriteArray(np.where(np.isnan(values), NODATA, values).astype(np.float32))
    ds = None


# Forms: z(x, y) with x east and y north in metres from the middle.
def cone(x, y):
    return 600 - 0.25 * np.hypot(x, y)


def dome(x, y):
    return 300 + 180 * np.exp(-(x * x + y * y) / (2 * 700.0 ** 2))


def crater(x, y):
    r = np.hypot(x, y)
    return 200 + 160 * np.exp(-((r - 800) / 350) ** 2) - 50 * np.exp(-(r / 350) ** 2)


def ridge(x, y):
    a = math.radians(30)
    along = x * math.cos(a) + y * math.sin(a)
    across = -x * math.sin(a) + y * math.cos(a)
    return 250 + 200 * np.exp(-(across / 450) ** 2) + 0.03 * along


def saddle(x, y):
    s = 2 * 450.0 ** 2
    return 200 + 150 * (np.exp(-((x - 700) ** 2 + y * y) / s) + np.exp(-((x + 700) ** 2 + y * y) / s))


def flat_valley(x, y):
    d = np.abs(y - 100 * np.sin(x / 600))
    return 305 + 0.3 * np.maximum(0, d - 350)


def plain_ring(x, y):
    return 103 + 40 * np.exp(-(x * x + y * y) / (2 * 350.0 ** 2))


def rolling(x, y):
    return 300 + 60 * np.sin(x / 500) * np.cos(y / 400) + 40 * np.sin((x + y) / 700)


def rough(x, y):
    """Many small hills and hollows, steep-sided: the kind profiles do well on."""
    rng = np.random.default_rng(7)
    z = 300 + 0.02 * x
    for _ in range(60):
        cx, cy = rng.uniform(-1700, 1700), rng.uniform(-1500, 1500)
        r = rng.uniform(70, 300)
        a = rng.uniform(20, 90) * rng.choice([-1, 1])
        z = z + a * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * r * r))
    return z


def with_holes(x, y):
    """Rolling ground with no data in a disc and in a strip reaching in from the west."""
    z = rolling(x, y)
    hole = np.hypot(x - 400, y + 300) < 300
    hole |= (x > -1300) & (x < -1150) & (y > 0)
    return np.where(hole, np.nan, z)


def geographic_case(folder, name, form, interval):
    ul_lat = LAT0 + DLAT * (ROWS - 1) / 2
    ul_lon = LON0 - DLON * (COLS - 1) / 2
    lat = ul_lat - DLAT * np.arange(ROWS)
    lon = ul_lon + DLON * np.arange(COLS)
    la, lo = np.meshgrid(lat, lon, indexing="ij")
    z = form((lo - LON0) * M_PER_DEG_LON, (la - LAT0) * M_PER_DEG_LAT).astype(np.float64)
    # The DEM holds float32: the truth is what it holds.
    z = np.where(np.isnan(z), np.nan, z.astype(np.float32).astype(np.float64))
    path = os.path.join(folder, name + ".tif")
    write_dem(path, z, (ul_lon - DLON / 2, DLON, 0, ul_lat + DLAT / 2, 0, -DLAT), "EPSG:4326")
    return Case(name, interval, path, (ul_lat, ul_lon, DLAT, DLON, ROWS, COLS), z)


def projected_case(folder, name, form, interval):
    """A UTM DEM far from its zone's central meridian at 60 N: its edges tilt in lat/lon.
    The grid covers its nodes' lat/lon box; nodes outside the DEM have no truth."""
    epsg = "EPSG:32633"
    step = 10.0
    e0, n0 = 690000.0, 6660000.0  # the middle node
    west = e0 - step * (COLS - 1) / 2
    north = n0 + step * (ROWS - 1) / 2
    e = west + step * np.arange(COLS)
    n = north - step * np.arange(ROWS)
    ee, nn = np.meshgrid(e, n)
    z = form(ee - e0, nn - n0).astype(np.float32).astype(np.float64)
    path = os.path.join(folder, name + ".tif")
    write_dem(path, z, (west - step / 2, step, 0, north + step / 2, 0, -step), epsg)

    utm, wgs = srs_of(epsg), srs_of("EPSG:4326")
    to_geo = osr.CoordinateTransformation(utm, wgs)
    edge = [(x, y) for x in (e[0], e[-1]) for y in (n[0], n[-1])]
    edge += [(x, y) for x in np.linspace(e[0], e[-1], 50) for y in (n[0], n[-1])]
    edge += [(x, y) for y in np.linspace(n[0], n[-1], 50) for x in (e[0], e[-1])]
    geo = np.array(to_geo.TransformPoints(edge))
    lat_mid = (geo[:, 1].min() + geo[:, 1].max()) / 2
    dlat = step / (111132.954 - 559.822 * math.cos(2 * math.radians(lat_mid)))
    dlon = step / (111412.84 * math.cos(math.radians(lat_mid)))
    ul_lat, ul_lon = geo[:, 1].max(), geo[:, 0].min()
    rows = int((ul_lat - geo[:, 1].min()) / dlat) + 1
    cols = int((geo[:, 0].max() - ul_lon) / dlon) + 1
    case = Case(name, interval, path, (ul_lat, ul_lon, dlat, dlon, rows, cols), None)
    la, lo = case.node_lat_lon()
    to_utm = osr.CoordinateTransformation(wgs, utm)
    xy = np.array(to_utm.TransformPoints(np.column_stack([lo.ravel(), la.ravel()]).tolist()))
    x = xy[:, 0].reshape(la.shape)
    y = xy[:, 1].reshape(la.shape)
    inside = (x >= e[0]) & (x <= e[-1]) & (y >= n[-1]) & (y <= n[0])
    case.truth = np.where(inside, form(x - e0, y - n0), np.nan)
    return case


def real_case(folder, name, values, ul_lat, ul_lon, dlat, dlon, interval):
    rows, cols = values.shape
    path = os.path.join(folder, name + ".tif")
    write_dem(path, values, (ul_lon - dlon / 2, dlon, 0, ul_lat + dlat / 2, 0, -dlat), "EPSG:4326")
    return Case(name, interval, path, (ul_lat, ul_lon, dlat, dlon, rows, cols), values)


def jacksboro(folder):
    a = np.load(os.path.join(SAMPLES, "jacksboro_fault_dem.npz"))
    d = float(a["dx"])
    # The file's ymin holds the northern edge; row 0 is the northern row.
    north = max(float(a["ymin"]), float(a["ymax"]))
    west = float(a["xmin"])
    return real_case(folder, "jacksboro", a["elevation"].astype(np.float64), north - d / 2,
                     west + d / 2, d, d, 20)


def vancouver(folder):
    a = np.load(os.path.join(SAMPLES, "topobathy.npz"))
    lat, lon = a["latitude"].astype(np.float64), a["longitude"].astype(np.float64)
    # Rows run south to north; flipped. The latitudes are not quite evenly spaced: the
    # nodes are laid evenly between the first and last, which leaves the task unchanged.
    values = a["topo"][::-1].astype(np.float64)
    rows, cols = values.shape
    return real_case(folder, "vancouver", values, lat[-1], lon[0] - 360.0,
                     (lat[-1] - lat[0]) / (rows - 1), (lon[-1] - lon[0]) / (cols - 1), 100)


# name: (maker, form, interval)
MADE = {
    "cone": (geographic_case, cone, 25),
    "dome10": (geographic_case, dome, 10),
    "dome25": (geographic_case, dome, 25),
    "crater": (geographic_case, crater, 20),
    "ridge": (geographic_case, ridge, 20),
    "saddle": (geographic_case, saddle, 20),
    "flat_valley": (geographic_case, flat_valley, 20),
    "plain_ring": (geographic_case, plain_ring, 25),
    "holes": (geographic_case, with_holes, 20),
    "rough": (geographic_case, rough, 20),
    "projected": (projected_case, rolling, 20),
}
REAL = {"jacksboro": jacksboro, "vancouver": vancouver}
NAMES = list(MADE) + list(REAL)


def make(folder, name):
    if name in REAL:
        return REAL[name](folder)
    maker, form, interval = MADE[name]
    return maker(folder, name, form, interval)
