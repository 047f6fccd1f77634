// The latitudes each run of points of every record spans, from one read of the point
// file by threads: a reader after the edges of one band of latitudes reads only the
// runs that reach it. Run k of a record holds its edges from point k * BLOCK_POINTS to
// the next run's first point (which both hold), so an edge lies in the span of its run.
// A record of one run is not read: its span is its header box's latitudes, which already
// bound the bands that read the record.
#pragma once

#include <cstdint>
#include <vector>

#include "dataset/dataset.h"

class RecordBlocks {
 public:
  static constexpr int BLOCK_POINTS = 512;
  // The runs of a record of n points.
  static int runs_of(int n) { return n > 1 ? (n - 2) / BLOCK_POINTS + 1 : 0; }

  // The runs of the segments picked (by segment, true to read), through the header's
  // offsets. A record that runs past the end of its file gets no runs (read it whole;
  // its reader meets the damage).
  RecordBlocks(const Dataset& data, const std::vector<bool>& picked);

  // Whether segment s has runs: a record of points whose runs were read.
  bool has(std::size_t s) const { return first_[s] != NONE; }
  // The point count its record gives (has(s)): the record fits in its file.
  int points(std::size_t s) const { return count_[s]; }
  // Its runs (has(s)).
  int runs(std::size_t s) const { return runs_of(count_[s]); }
  // The latitudes of run k of segment s, finite points only (lo > hi: none).
  float lo(std::size_t s, int k) const { return lo_[first_[s] + static_cast<std::size_t>(k)]; }
  float hi(std::size_t s, int k) const { return hi_[first_[s] + static_cast<std::size_t>(k)]; }

 private:
  static constexpr std::uint32_t NONE = ~std::uint32_t{0};
  std::vector<std::uint32_t> first_;  // by segment: its first run in lo_, hi_
  std::vector<int> count_;            // by segment
  std::vector<float> lo_, hi_;
};
