// The grid from the contours: the crossings of every grid line (the node's latitude and
// longitude lines and its two diagonals, diagonal_crossings.h) in one pass over the point
// file each, and then the smoothest surface through them that keeps, at every node, to
// the range the lines through it allow (surface_fill.h, line_brackets.h).
//
// Nodes get a value inside the data: within the extent of the crossings, where a line
// brackets the node or a crossing lies within REACH node steps. A node no line brackets
// keeps within an interval of the nearest crossing's level, so the slope beyond the
// outermost contour carries on but no further than the next level it would meet. Every
// other node gets NODATA.
//
// FLEX sets the surface's tension: 1 the thin plate alone (minimum curvature), smaller
// values add the membrane's pull in proportion to (1 - FLEX) / FLEX, straighter and
// flatter between the contours.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "gridder/grid_geometry.h"
#include "gridder/line_brackets.h"
#include "section/crossing_bundle.h"

constexpr float NODATA = -9999.0f;

// Node steps from the nearest crossing within which an unbracketed node still gets a value.
// Far enough to reach the corners beyond a hill's outermost ring (8 left 8-30 % of the
// benchmark's forms empty, where every peer gives a value), near enough that a wide
// empty area of the data (a lake, a hole) stays nodata.
constexpr double REACH = 32;

// Nodes a band holds: whole rows, about this many nodes.
constexpr std::size_t BAND_NODES = std::size_t{1} << 20;

// Receives first_row and the band's values, row by row from the west.
using BandSink = std::function<void(int first_row, std::span<const float> values)>;
// Hears the share of the work done, 0 to 1.
using ProgressSink = std::function<void(double)>;

class ContourGrid {
 public:
  // Reads the crossings of every grid line of data. A damaged record throws the readers'
  // host::Failure.
  ContourGrid(const Dataset& data, const GridGeometry& g, float flex,
              const ProgressSink& progress = {});

  // Grids the surface, handing it to sink band by band, in order. Once: the lines'
  // crossings are released as they become the surface's points.
  void fill(const BandSink& sink, const ProgressSink& progress = {});

  // The contour interval the levels show (1 when there is one level only).
  double interval() const { return interval_; }

 private:
  GridGeometry g_;
  float flex_;
  double interval_;           // the contour interval
  CrossingBundle crossings_;  // the latitude lines' crossings, until their rows are read
  std::vector<LineBrackets> columns_;
  std::vector<LineBrackets> falling_, rising_;  // diagonals, as diagonal_crossings.h numbers them
};

// Share of the work done once the crossings are found.
constexpr double PREPARED = 0.4;
