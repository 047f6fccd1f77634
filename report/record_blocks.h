// The latitudes each run of points of every record spans, and the boxes of its points in
// a few parts, from one read of the point file by threads: a reader after the edges of
// one band of latitudes reads only the runs that reach it, and of those only the parts
// whose boxes touch another segment's (lone_runs.h). Run k of a record holds its edges from point
// k * BLOCK_POINTS to the next run's first point (which both hold), so an edge lies in
// the span and the box of its run. A record of one run spans its header box's latitudes,
// which already bound the bands that read the record. Where another read of every record
// has noted the runs as it went (RunNotes: the walk of the edges), the point file is not
// read again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dataset/dataset.h"

class RunNotes;

// The box of a run's finite points, x longitude and y latitude (x0 > x1, y0 > y1: none).
struct RunBox {
  float x0, x1, y0, y1;
};

class RecordBlocks {
 public:
  static constexpr int BLOCK_POINTS = 512;
  // The runs of a record of n points.
  static int runs_of(int n) { return n > 1 ? (n - 2) / BLOCK_POINTS + 1 : 0; }
  // Each run's points in parts with boxes of their own, as runs are: part j of a record
  // holds its edges from point j * PART_POINTS to the next part's first point, and run k
  // parts k * PARTS_A_RUN on, to the next run's first or the record's last.
  static constexpr int PART_POINTS = 256;
  static constexpr int PARTS_A_RUN = BLOCK_POINTS / PART_POINTS;
  static_assert(BLOCK_POINTS % PART_POINTS == 0);
  static int parts_of(int n) { return n > 1 ? (n - 2) / PART_POINTS + 1 : 0; }

  // The runs of the segments picked (by segment, true to read), through the header's
  // offsets. A record that runs past the end of its file gets no runs (read it whole;
  // its reader meets the damage).
  // With notes, the records noted take their counts and boxes from them (the notes keep
  // no boxes after).
  RecordBlocks(const Dataset& data, const std::vector<bool>& picked, RunNotes* notes = nullptr);
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  // Whether segment s has runs: a record of points whose runs were read.
  bool has(std::size_t s) const { return at_[s] != nullptr; }
  // The point count its record gives (has(s)): the record fits in its file.
  int points(std::size_t s) const { return count_[s]; }
  // Its runs (has(s)).
  int runs(std::size_t s) const { return runs_of(count_[s]); }
  // The latitudes of run k of segment s, finite points only (lo > hi: none).
  float lo(std::size_t s, int k) const { return by_header_[s] ? header_[s].y0 : box(s, k).y0; }
  float hi(std::size_t s, int k) const { return by_header_[s] ? header_[s].y1 : box(s, k).y1; }
  // The box of its points.
  RunBox box(std::size_t s, int k) const {
    const int first = k * PARTS_A_RUN, end = std::min(first + PARTS_A_RUN, parts_of(count_[s]));
    RunBox b = at_[s][first];
    for (int j = first + 1; j < end; ++j) {
      const RunBox& p = at_[s][j];
      b = {std::min(b.x0, p.x0), std::max(b.x1, p.x1), std::min(b.y0, p.y0), std::max(b.y1, p.y1)};
    }
    return b;
  }
  // The box of part j of its points (of parts_of(points(s))).
  const RunBox& part_box(std::size_t s, int j) const { return at_[s][j]; }

 private:
  std::vector<const RunBox*> at_;  // by segment: its parts' boxes in held_ (none: no runs)
  std::vector<int> count_;         // by segment
  // By segment: a record of one run, which spans its header box's latitudes, and those.
  std::vector<std::uint8_t> by_header_;
  std::vector<RunBox> header_;
  std::vector<std::vector<RunBox>> held_;
};

// The boxes of the parts of one record's runs, widened point by point as its points are
// read, in any pieces, in order.
class RunSpans {
 public:
  static constexpr int MOST_PARTS = INT16_MAX / RecordBlocks::PART_POINTS + 1;
  // Whether a record of n points needs its points for its runs: it has an edge.
  static bool needs_points(int n) { return n >= 2; }

  // A record of n points (n >= 2) begins.
  void start(int n);
  // Its points from .. from + take - 1, as the file holds them at p.
  void add(const std::uint8_t* p, int from, int take);
  int parts() const { return last_part_ + 1; }
  const RunBox* boxes() const { return boxes_; }

 private:
  int last_part_ = -1;
  RunBox boxes_[MOST_PARTS];
};

// The counts and runs' spans of the records a walk of the point file read, noted by its
// threads: each part of the walk (one thread at a time) notes the records it reads.
class RunNotes {
 public:
  // Nothing noted, room for the segments, in parts.
  void reset(std::size_t segments, std::size_t parts);
  // Segment s, whose record of n points was read whole, into part; its runs (when
  // RunSpans::needs_points) from spans.
  void note(std::size_t part, std::size_t s, int n, const RunSpans* spans);

 private:
  friend class RecordBlocks;
  static constexpr int UNNOTED = INT32_MIN;
  std::vector<int> counts_;                 // by segment
  std::vector<std::uint32_t> part_, at_;    // by segment: where its parts' boxes are
  std::vector<std::vector<RunBox>> boxes_;  // by part of the walk: each record's parts
};
