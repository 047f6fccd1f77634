#!/usr/bin/env python3
"""A seeded synthetic terrain as an ESRI ASCII grid: a sum of random waves of many
wavelengths over a broad slope, with metre-scale roughness, for gdal_contour to cut.

    make_terrain.py OUT.asc SIZE CELL SEED [EAST NORTH]
"""
import math
import random
import sys


def main():
    out, size, cell, seed = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    east = float(sys.argv[5]) if len(sys.argv) > 5 else 500000.0
    north = float(sys.argv[6]) if len(sys.argv) > 6 else 5000000.0
    rnd = random.Random(seed)
    waves = []
    for k in range(24):
        length = 200.0 * (1.35 ** k) if k < 16 else rnd.uniform(60, 400)
        amp = 0.02 * length ** 0.9
        a = rnd.uniform(0, 2 * math.pi)
        waves.append((amp, 2 * math.pi / length * math.cos(a), 2 * math.pi / length * math.sin(a),
                      rnd.uniform(0, 2 * math.pi)))
    with open(out, "w") as f:
        f.write(f"ncols {size}\nnrows {size}\nxllcorner {east}\nyllcorner {north}\n"
                f"cellsize {cell}\nNODATA_value -9999\n")
        for r in range(size):
            y = (size - 1 - r) * cell
            row = []
            for c in range(size):
                x = c * cell
                z = 400 + 0.004 * x + 0.002 * y
                for amp, kx, ky, ph in waves:
                    z += amp * math.sin(kx * x + ky * y + ph)
                row.append(f"{z:.2f}")
            f.write(" ".join(row) + "\n")


if __name__ == "__main__":
    main()
