// The grid from the contours: the crossings of every grid line in one pass over the
// point file, a curve along every line (line_fit.h), and at every node the estimates of
// the lines through it combined, each weighted by its trust, then kept to the range they
// all allow. The lines are the node's latitude and longitude lines and its two diagonals
// (diagonal_crossings.h), trusted a third as much: on the benchmark DEMs the diagonals
// lower the RMSE by 0.09 m (Jacksboro) and 0.7 m (Vancouver Island) and the terracing by
// 0.15 points. Nodes that no latitude or longitude line brackets get NODATA.
//
// The longitude lines and diagonals are fitted first; the rows are then gridded in bands,
// each band's rows in parallel, and handed out band by band, so memory is the crossings
// and one band.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "gridder/grid_geometry.h"
#include "gridder/line_fit.h"
#include "section/crossing_bundle.h"

constexpr float NODATA = -9999.0f;

// Nodes a band holds: whole rows, about this many nodes.
constexpr std::size_t BAND_NODES = std::size_t{1} << 20;

// Receives first_row and the band's values, row by row from the west.
using BandSink = std::function<void(int first_row, std::span<const float> values)>;
// Hears the share of the work done, 0 to 1.
using ProgressSink = std::function<void(double)>;

class ContourGrid {
 public:
  // Reads the crossings of every grid line of data and fits every longitude line and
  // diagonal. A damaged record throws the readers' host::Failure.
  ContourGrid(const Dataset& data, const GridGeometry& g, float flex,
              const ProgressSink& progress = {});

  // Grids the rows, handing every band to sink in order.
  void fill(const BandSink& sink, const ProgressSink& progress = {});

 private:
  GridGeometry g_;
  float flex_;
  double interval_;           // the contour interval
  CrossingBundle crossings_;  // the latitude lines' crossings, until their row is gridded
  std::vector<LineFit> columns_;
  std::vector<LineFit> falling_, rising_;  // diagonals, as diagonal_crossings.h numbers them
};

// Share of the work done once the crossings are found and the longitude lines fitted.
constexpr double PREPARED = 0.4;
