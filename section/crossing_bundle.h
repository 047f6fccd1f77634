// The crossings of many lines of constant latitude and longitude at once, in one pass
// over the point file: the batch programs' form of find_lat_crossings and
// find_lon_crossings (crossings.h). The report cuts every row and column of a view with
// it, the gridder the rows and columns of its grid; the lines may lie anywhere.
//
// Each segment's record is read once. Its header box picks the lines it may give
// crossings to, as the one-line scan's box test does for one line, and each edge of the
// record is bucketed into the lines it crosses: the lines of each kind are sorted, and a
// point's place among them is carried from point to point, so an edge that crosses no
// line costs a few comparisons. Positions come from crossing_position.h, so every line
// gets exactly the crossings the one-line scan gives for it, bit for bit and in the same
// order (segment by segment, point by point), each with its segment's index; those
// without a position (not a number) are left out, as a profile leaves them out.
//
// The segments are shared out among threads in contiguous runs, each reading through a
// reader of its own; a line's crossings are the runs' lists joined in segment order.
// Memory is the header's entries (at most 32767) and the crossings themselves.
//
// A caller that reads the records itself, for other checks too, hands each record's
// points to a BundleReader of each of its threads instead, and takes each line's
// crossings from them in file order: the very lists find_bundle_crossings gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dataset/dataset.h"

struct Crossing {
  float pos;             // degrees along the line: a longitude on a latitude line, else a latitude
  float z;               // the segment's Z
  std::int32_t segment;  // index of the segment in the header file, from 0
};

struct CrossingBundle {
  std::vector<std::vector<Crossing>> lat;  // lat[i]: the crossings with lats[i], in file order
  std::vector<std::vector<Crossing>> lon;  // lon[i]: the crossings with lons[i]
};

struct BundleOptions {
  int workers = -1;  // threads beside the caller's; -1: from the machine and the file's size
  // Called now and then on the caller's thread with the part of the work done, 0 to 1.
  std::function<void(double)> progress{};
};

// Crossings of the contours of data with the latitudes lats and the longitudes lons
// (degrees, in any order; a line that is not a number has none). A record that is
// damaged throws the readers' host::Failure on the caller's thread once every worker is
// done: the message of the first such segment in file order, whatever the thread count.
CrossingBundle find_bundle_crossings(const Dataset& data, std::span<const float> lats,
                                     std::span<const float> lons,
                                     const BundleOptions& options = {});

// The lines of a bundle, sorted once for every reader.
class BundleLines {
 public:
  BundleLines(std::span<const float> lats, std::span<const float> lons);
  ~BundleLines();
  BundleLines(const BundleLines&) = delete;
  BundleLines& operator=(const BundleLines&) = delete;

  struct Sets;
  const Sets& sets() const { return *sets_; }

 private:
  std::unique_ptr<Sets> sets_;
};

// One thread's crossings with the lines: records are handed to it in any order, each
// whole, and each line's crossings come out of all the readers in file order.
class BundleReader {
 public:
  // own_room: its lists grow in room of its own, not through the heap and its one lock,
  // for readers that all fill at once; that room goes only with the reader.
  explicit BundleReader(const BundleLines& lines, bool own_room = false);
  ~BundleReader();
  BundleReader(BundleReader&&) noexcept;
  BundleReader& operator=(BundleReader&&) noexcept;

  // A new record, of segment j: false when its box reaches no line (its points need not
  // be handed).
  bool start(const DatasetSegment& segment, std::int32_t j);
  // The next n points of the record started, as the point file holds them (POINT_BYTES
  // each).
  void points(const std::uint8_t* bytes, std::size_t n);

  // The crossings with lats[i] (or lons[i]) of all the readers, in file order; each
  // reader's list of that line is emptied.
  static std::vector<Crossing> take(std::span<BundleReader> readers, bool lat, std::size_t i);
  // The same into line, whose room is kept from line to line; the readers' lists are
  // emptied but keep their room until the readers go, so that lines taken on many
  // threads at once neither allocate nor free.
  static void take(std::span<BundleReader> readers, bool lat, std::size_t i,
                   std::vector<Crossing>& line);

  struct State;

 private:
  // Either take: each reader's list freed with it when free_room.
  static void take_line(std::span<BundleReader> readers, bool lat, std::size_t i,
                        std::vector<Crossing>& line, bool free_room);

  std::unique_ptr<State> state_;
};
