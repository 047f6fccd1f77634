/* crossings_geos: the crossings of one latitude with a dataset's contours through GEOS,
 * the peer of isocheck's Check Lat in the benchmarks. It reads the header file in one
 * read and only the point records whose header box reaches the line (one seek and two
 * reads each), intersects each as a GEOS line string with the latitude, and sorts the
 * crossings by longitude: the profile's positions and Z values.
 *
 *   crossings_geos BASE LAT      prints the number of crossings and the first and last
 */
#include <geos_c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  double lon;
  int32_t z;
} Crossing;

static int32_t i32(const unsigned char* p) {
  return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                   ((uint32_t)p[3] << 24));
}

static float f32(const unsigned char* p) {
  const uint32_t u = (uint32_t)i32(p);
  float f;
  memcpy(&f, &u, 4);
  return f;
}

static unsigned char* read_all(const char* name, long* size) {
  FILE* f = fopen(name, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* bytes = malloc(*size > 0 ? (size_t)*size : 1);
  if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
    free(bytes);
    bytes = NULL;
  }
  fclose(f);
  return bytes;
}

static int by_lon(const void* a, const void* b) {
  const double x = ((const Crossing*)a)->lon, y = ((const Crossing*)b)->lon;
  return (x > y) - (x < y);
}

/* The crossing points of an intersection; a stretch of contour that runs along the line
 * counts once, at its start. */
static void add_points(GEOSContextHandle_t h, const GEOSGeometry* g, int32_t z, Crossing** out,
                       size_t* n, size_t* cap) {
  const int parts = GEOSGetNumGeometries_r(h, g);
  for (int i = 0; i < parts; ++i) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(h, g, i);
    if (GEOSisEmpty_r(h, part)) continue;
    const int type = GEOSGeomTypeId_r(h, part);
    double x;
    if (type == GEOS_POINT) {
      GEOSGeomGetX_r(h, part, &x);
    } else if (type == GEOS_LINESTRING) {
      GEOSGeometry* start = GEOSGeomGetStartPoint_r(h, part);
      GEOSGeomGetX_r(h, start, &x);
      GEOSGeom_destroy_r(h, start);
    } else {
      continue;
    }
    if (*n == *cap) {
      *cap = *cap ? 2 * *cap : 1024;
      *out = realloc(*out, *cap * sizeof **out);
    }
    (*out)[(*n)++] = (Crossing){x, z};
  }
}

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "--version"))) {
    puts("Usage: crossings_geos BASE LAT");
    return 0;
  }
  if (argc != 3) {
    fputs("Usage: crossings_geos BASE LAT\n", stderr);
    return 2;
  }
  const double lat = atof(argv[2]);
  char name[4096];
  long hdr_size = 0, atr_size = 0;
  snprintf(name, sizeof name, "%s.hdr", argv[1]);
  unsigned char* hdr = read_all(name, &hdr_size);
  snprintf(name, sizeof name, "%s.atr", argv[1]);
  unsigned char* atr = read_all(name, &atr_size);
  snprintf(name, sizeof name, "%s.bin", argv[1]);
  FILE* bin = fopen(name, "rb");
  if (!hdr || !atr || !bin || hdr_size < 2) {
    fprintf(stderr, "crossings_geos: cannot read the dataset '%s'\n", argv[1]);
    return 1;
  }
  const int count = (int16_t)(hdr[0] | (hdr[1] << 8));
  if (hdr_size < 2 + 20L * count || atr_size < 4L * count) {
    fprintf(stderr, "crossings_geos: short header or attribute file\n");
    return 1;
  }

  GEOSContextHandle_t h = GEOS_init_r();
  GEOSCoordSequence* ends = GEOSCoordSeq_create_r(h, 2, 2);
  GEOSCoordSeq_setXY_r(h, ends, 0, -1e9, lat);
  GEOSCoordSeq_setXY_r(h, ends, 1, 1e9, lat);
  GEOSGeometry* line = GEOSGeom_createLineString_r(h, ends);
  const GEOSPreparedGeometry* prepared = GEOSPrepare_r(h, line);

  unsigned char head[18];
  unsigned char* points = malloc(8 * 32768);
  double* xy = malloc(2 * sizeof(double) * 32768);
  Crossing* out = NULL;
  size_t n = 0, cap = 0;
  for (int s = 0; s < count; ++s) {
    const unsigned char* e = hdr + 2 + 20 * s;
    if (!(f32(e + 12) <= lat && lat <= f32(e + 16))) continue;
    if (fseek(bin, i32(e), SEEK_SET) != 0 || fread(head, 1, 18, bin) != 18) {
      fprintf(stderr, "crossings_geos: short point file\n");
      return 1;
    }
    const int k = (int16_t)(head[0] | (head[1] << 8));
    if (k < 2) continue;
    if (fread(points, 8, (size_t)k, bin) != (size_t)k) {
      fprintf(stderr, "crossings_geos: short point file\n");
      return 1;
    }
    for (int j = 0; j < k; ++j) {
      xy[2 * j] = f32(points + 8 * j + 4);
      xy[2 * j + 1] = f32(points + 8 * j);
    }
    GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(h, xy, (unsigned)k, 0, 0);
    GEOSGeometry* contour = GEOSGeom_createLineString_r(h, seq);
    if (GEOSPreparedIntersects_r(h, prepared, contour) == 1) {
      GEOSGeometry* cut = GEOSIntersection_r(h, contour, line);
      if (cut) {
        add_points(h, cut, i32(atr + 4 * s), &out, &n, &cap);
        GEOSGeom_destroy_r(h, cut);
      }
    }
    GEOSGeom_destroy_r(h, contour);
  }
  qsort(out, n, sizeof *out, by_lon);
  if (n > 0) {
    printf("%zu crossings, %.6f (%d) .. %.6f (%d)\n", n, out[0].lon, out[0].z, out[n - 1].lon,
           out[n - 1].z);
  } else {
    printf("0 crossings\n");
  }
  GEOSPreparedGeom_destroy_r(h, prepared);
  GEOSGeom_destroy_r(h, line);
  GEOS_finish_r(h);
  free(out);
  free(xy);
  free(points);
  fclose(bin);
  free(hdr);
  free(atr);
  return 0;
}
