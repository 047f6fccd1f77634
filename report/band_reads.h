// What each latitude band of the meeting check reads: for every segment whose header box
// reaches the band, its whole record, or the stretches of its runs of points (see
// record_blocks.h) whose latitudes reach the band. Made once for all bands, so that a
// band touches only the segments and runs that reach it; where that list would be large
// against the dataset (segments without runs, each reaching many bands), band by band
// by the same rule instead.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "dataset/dataset.h"
#include "report/record_blocks.h"

// One read of a band: a segment's whole record, or its runs k0 .. k1 - 1 (the points from
// the first of run k0 to the first of run k1, or the record's last).
struct BandRead {
  std::int32_t segment;
  std::int16_t k0, k1;
  bool whole() const { return k0 < 0; }
};

class BandReads {
 public:
  // The reads kept for all bands at most: this many, or 2 a segment.
  static std::size_t most_kept(const Dataset& data) {
    return std::max<std::size_t>(1 << 20, 2 * data.segments().size());
  }

  // The bands cuts[b] .. cuts[b + 1] (both limits belong to both bands they part), of
  // the longitudes x0 .. x1; the reads made once for all bands when they are no more
  // than most, else band by band.
  BandReads(const Dataset& data, const RecordBlocks& blocks, const std::vector<double>& cuts,
            double x0, double x1, std::size_t most);

  // Band b's reads, in the order of the segments; own holds them when they are made for
  // the call (and is to be kept until the next).
  std::span<const BandRead> of(int b, std::vector<BandRead>& own) const;

  // Whether the reads were made once for all bands.
  bool indexed() const { return !start_.empty(); }

 private:
  // The reads of segment s in bands first .. last, which its box reaches: add(b, read)
  // for a new read, grow(b, k1) to take the last read of band b on to run k1.
  template <typename Add, typename Grow>
  void reads_of(std::size_t s, int first, int last, Add&& add, Grow&& grow) const;

  const std::vector<DatasetSegment>& segments_;
  const RecordBlocks& blocks_;
  const std::vector<double>& cuts_;
  const double x0_, x1_;
  std::vector<std::size_t> start_;  // band b's reads: reads_[start_[b] .. start_[b + 1]]
  std::vector<BandRead> reads_;
};
