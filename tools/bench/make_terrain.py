#!/usr/bin/python3
"""A seeded synthetic terrain for the large-area benchmark: fractal (power-law spectrum)
relief over a broad slope, as a Float32 GeoTIFF in UTM zone 32N, for gdal_contour.

    make_terrain.py OUT.tif [SIZE] [CELL] [SEED] [RELIEF]
      SIZE cells on a side (3000), CELL metres (10), SEED (1), RELIEF metres (600)
"""
import sys

import numpy as np
from osgeo import gdal, osr


def main():
    out = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    cell = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    relief = float(sys.argv[5]) if len(sys.argv) > 5 else 600.0
    rng = np.random.default_rng(seed)
    fy = np.fft.fftfreq(size)[:, None]
    fx = np.fft.rfftfreq(size)[None, :]
    f = np.sqrt(fx * fx + fy * fy)
    f[0, 0] = 1.0
    spectrum = (rng.normal(size=f.shape) + 1j * rng.normal(size=f.shape)) / f ** 1.6
    spectrum[0, 0] = 0
    z = np.fft.irfft2(spectrum, s=(size, size))
    z = (z - z.min()) / (z.max() - z.min()) * relief
    y, x = np.mgrid[0:size, 0:size]
    z += 200 + 0.01 * cell * (x + 0.5 * (size - y))
    drv = gdal.GetDriverByName("GTiff")
    ds = drv.Create(out, size, size, 1, gdal.GDT_Float32, ["TILED=YES", "COMPRESS=DEFLATE"])
    ds.SetGeoTransform((500000.0, cell, 0, 5000000.0 + size * cell, 0, -cell))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32632)
    ds.SetProjection(srs.ExportToWkt())
    ds.GetRasterBand(1).WriteArray(z.astype(np.float32))
    ds = None


if __name__ == "__main__":
    main()
