// The latitudes each run of points of every record spans, and the box of its points, from
// one read of the point file by threads: a reader after the edges of one band of
// latitudes reads only the runs that reach it, and of those only the ones whose boxes
// touch another segment's (lone_runs.h). Run k of a record holds its edges from point
// k * BLOCK_POINTS to the next run's first point (which both hold), so an edge lies in
// the span and the box of its run. A record of one run spans its header box's latitudes,
// which already bound the bands that read the record. Where another read of every record
// has noted the runs as it went (RunNotes: the walk of the edges), the point file is not
// read again.
#pragma once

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
  float lo(std::size_t s, int k) const { return by_header_[s] ? header_[s].y0 : at_[s][k].y0; }
  float hi(std::size_t s, int k) const { return by_header_[s] ? header_[s].y1 : at_[s][k].y1; }
  // The box of its points.
  const RunBox& box(std::size_t s, int k) const { return at_[s][k]; }

 private:
  std::vector<const RunBox*> at_;  // by segment: its runs' boxes in held_ (none: no runs)
  std::vector<int> count_;         // by segment
  // By segment: a record of one run, which spans its header box's latitudes, and those.
  std::vector<std::uint8_t> by_header_;
  std::vector<RunBox> header_;
  std::vector<std::vector<RunBox>> held_;
};

// The boxes of the runs of one record, widened point by point as its points are read,
// in any pieces, in order.
class RunSpans {
 public:
  static constexpr int MOST_RUNS = INT16_MAX / RecordBlocks::BLOCK_POINTS + 1;
  // Whether a record of n points needs its points for its runs: it has an edge.
  static bool needs_points(int n) { return n >= 2; }

  // A record of n points (n >= 2) begins.
  void start(int n);
  // Its points from .. from + take - 1, as the file holds them at p.
  void add(const std::uint8_t* p, int from, int take);
  int runs() const { return last_run_ + 1; }
  const RunBox* boxes() const { return boxes_; }

 private:
  int last_run_ = -1;
  RunBox boxes_[MOST_RUNS];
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
  std::vector<std::uint32_t> part_, at_;    // by segment: where its runs' boxes are
  std::vector<std::vector<RunBox>> boxes_;  // by part: each record's runs
};
