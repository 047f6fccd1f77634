// Where an edge of a contour segment crosses a line of constant latitude or longitude.
// The one-line scan and the many-line pass both take their positions from here, so the
// two give the same floats bit for bit: each expression is evaluated in extended
// precision in its written order and stored as a float.
#pragma once

// The edge from (pa, pb) to (a, b), compared coordinate first, meets the line at x,
// strictly between pa and a. On a latitude line a is the latitude and the result a
// longitude: plon + (lon - plon) / (lat - plat) * (x - plat).
float lat_line_position(float pa, float pb, float a, float b, float x);
// On a longitude line a is the longitude and the result a latitude:
// plat + (x - plon) / (lon - plon) * (lat - plat).
float lon_line_position(float pa, float pb, float a, float b, float x);
