// The crossings of the contours with the grid's two families of diagonal lines, which
// join nodes (i, j) with equal i - j (running south-east) or equal i + j (south-west).
// In node coordinates (u, v) = ((UL_LAT - lat) / DEL_LAT, (lon - UL_LON) / DEL_LON) the
// lines are u - v = c and u + v = c for whole c; a crossing's position is its u, so
// node i of every diagonal lies at i. The rule is the profile scan's: a point exactly on
// a line is a crossing, and so is every line an edge crosses strictly between its ends.
// One sequential pass over the point file.
#pragma once

#include "dataset/dataset.h"

#include <string>
#include <vector>

#include "gridder/grid_geometry.h"
#include "section/crossing_bundle.h"

struct DiagonalCrossings {
  // Line c + NUM_LON - 1 of falling[] holds u - v = c; line c of rising[] holds u + v = c;
  // each NUM_LAT + NUM_LON - 1 lines, crossings in file order.
  std::vector<std::vector<Crossing>> falling, rising;
};

// Ends the program with the readers' message when a dataset file cannot be read.
DiagonalCrossings find_diagonal_crossings(const Dataset& data, const GridGeometry& g);
