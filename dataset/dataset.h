// One contour dataset as the batch programs see it: named once, opened once, its segment
// table (each segment's box, record offset and Z) read from the header and attribute
// files and checked against the point file, so that every program gives a damaged
// dataset the same verdict with the same message before it does any work.
//
// The interactive program keeps its own readers (dataset_files.h): its scans end quietly
// at a short file, as they always have.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataset/dataset_files.h"
#include "dataset/dataset_layout.h"

struct DatasetSegment {
  SegmentHeader h;        // box (degrees) and the offset of the record in its point file
  std::int32_t z = 0;     // the contour's value
  std::int32_t part = 0;  // which point file holds the record (0 for a dataset of one)
};

// The segment table's extent, as read_hdr takes it from the header's boxes.
struct DatasetExtent {
  float minlat = 720.0f, maxlat = -720.0f;  // degrees
  float minlon = 720.0f, maxlon = -720.0f;  // degrees
  float minz = 0, maxz = 0;                 // contour values
};

class Dataset {
 public:
  // Opens the dataset that name names (dataset_base_name's rule), or the tiled set
  // (tiled_set.h) of a folder or its index as one dataset whose parts are the tiles, its
  // segments numbered through the tiles in order. Throws a host::Failure
  // when a file cannot be opened or the files disagree: a count that is negative or is
  // not the point file's, a header or attribute file too short for its count, a record
  // that starts outside the point file, an index that does not match its tiles. Messages
  // name the file as the readers do.
  explicit Dataset(const std::string& name, DatasetReader::Mode mode = DatasetReader::Mode::text);

  // The name given without extension: the base name, or a set's folder.
  const std::string& base() const { return name_; }
  bool tiled() const { return !continues_.empty(); }
  DatasetReader::Mode mode() const { return mode_; }

  // The point files the segments' records lie in, by part.
  int parts() const { return static_cast<int>(bases_.size()); }
  const std::string& part_base(int part) const { return bases_[static_cast<std::size_t>(part)]; }
  std::int64_t point_file_size(int part) const {
    return bin_sizes_[static_cast<std::size_t>(part)];
  }
  std::int64_t point_bytes() const;  // of every point file together

  // Segments in file order, numbered from 0 (messages number them from 1).
  const std::vector<DatasetSegment>& segments() const { return segments_; }
  const DatasetExtent& extent() const { return extent_; }
  // The line a segment belongs to: the segment it continues (its first point is that
  // one's last) and the one that continues it; -1 for none. Only a tiled set cuts lines.
  std::int32_t continues(std::size_t s) const { return continues_.empty() ? -1 : continues_[s]; }
  std::int32_t continued_by(std::size_t s) const {
    return continued_by_.empty() ? -1 : continued_by_[s];
  }
  // The first segment of s's line.
  std::int32_t line_start(std::size_t s) const;

  // The contour interval: contour_interval() of the Z values.
  std::int32_t interval() const { return interval_; }

  // Opens a point-file reader of its own on part (one for each thread).
  void open_points(PointFile& file, int part = 0) const;

 private:
  void read_part(const std::string& base);
  void read_set(const std::string& index);

  std::string name_;
  std::vector<std::string> bases_;
  std::vector<std::int32_t> continues_, continued_by_;
  std::vector<std::int64_t> bin_sizes_;
  std::vector<DatasetSegment> segments_;
  DatasetExtent extent_;
  std::int32_t interval_ = NO_INTERVAL;
  DatasetReader::Mode mode_;
};

// One thread's readers of a dataset's point files, each opened when first asked for. At
// most MAX_OPEN stay open (each holds a buffer of up to a megabyte), the one used least
// lately closed first, so that a tiled set of thousands of tiles takes no more memory and
// file handles than a dataset of a few. A reader stays valid until the next call.
class DatasetPoints {
 public:
  static constexpr std::size_t MAX_OPEN = 16;

  explicit DatasetPoints(const Dataset& data)
      : data_(data), files_(static_cast<std::size_t>(data.parts())) {}
  // The reader of the point file that holds segment s's record.
  PointFile& of(const DatasetSegment& s) { return part(s.part); }
  PointFile& part(int part);

 private:
  const Dataset& data_;
  std::vector<std::unique_ptr<PointFile>> files_;
  std::vector<int> open_;  // parts with a reader, the one used last at the end
};
