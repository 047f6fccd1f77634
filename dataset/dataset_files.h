// Readers of the three files of a contour dataset: header ".hdr", attribute ".atr" and
// point file ".bin", laid out as dataset/dataset_layout.h describes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/dataset_layout.h"
#include "dataset/dataset_reader.h"
#include "dataset/map_frame.h"

extern std::int32_t DelZ;  // contour interval from the last read_atr

// The contour interval of the levels z, in their order: the smallest difference between
// the first and any other that differs from it (NO_INTERVAL when none does). The one
// definition: read_atr's Del Z, the report's bracket tolerance and the gridder's interval.
std::int32_t contour_interval(const std::int32_t* z, std::size_t n);

// contour_interval when no two Z values differ.
constexpr std::int32_t NO_INTERVAL = 1000000000;

// Extents of the header file into the frame, then project_frame for the screen size; and,
// when asked for, where each record starts, as read_record_offsets gives them.
void read_hdr(const std::string& base, MapFrame& frame, int screen_width, int screen_height,
              std::vector<std::int32_t>* offsets = nullptr);
// Z extremes into the frame; returns the contour interval.
std::int32_t read_atr(const std::string& base, MapFrame& frame);

// A file that cannot be opened or is damaged throws a host::Failure naming it.

// Walkers over the three files for the commands that stream them. open() returns false
// when the file cannot be opened (each caller says so its own way); a file that ends
// before its counts say, or an offset outside it, throws a host::Failure naming the file
// (shown from the text screen for DatasetReader::Mode::graphics).

class HeaderFile {
 public:
  // Opens "%s.hdr" of the base name and reads the segment count.
  bool open(const std::string& base, DatasetReader::Mode mode);
  std::int16_t count() const { return count_; }
  // Entry i of count(), in order.
  SegmentHeader next();
  const std::string& name() const { return in_.name(); }

 private:
  DatasetReader in_;
  std::int16_t count_ = 0;
  int read_ = 0;
};

class AttributeFile {
 public:
  bool open(const std::string& base, DatasetReader::Mode mode);  // "%s.atr"
  bool next(std::int32_t& z);                                    // false at the end of the file
  const std::string& name() const { return in_.name(); }

 private:
  DatasetReader in_;
};

// The point file: the sequential walk (count, then next_record and its points, record
// after record) and the walk by header (record_at an entry's offset, then its points).
class PointFile {
 public:
  bool open(const std::string& base, DatasetReader::Mode mode = DatasetReader::Mode::graphics);
  std::int16_t count();  // N at the start of the file; the sequential walk begins after it
  // Reads the next record's point count and skips its box.
  std::int16_t next_record();
  // Reads the point count of the record at offset (segment, from 0, names it in messages).
  std::int16_t record_at(std::int32_t offset, int segment);
  // Places the reader at the record at offset, for a caller that reads the record
  // itself; an offset outside the file ends the program as record_at does.
  void seek_record(std::int32_t offset, int segment);
  // The next point of the current record; call it exactly the record's count times.
  void next_point(float& lat, float& lon) {
    if (!in_.want(POINT_BYTES)) short_record();
    const std::uint8_t* p = in_.data();
    lat = load_f32le(p + POINT_LAT);
    lon = load_f32le(p + POINT_LON);
    in_.consume(POINT_BYTES);
  }
  const std::string& name() const { return in_.name(); }
  DatasetReader& reader() { return in_; }

 private:
  std::int16_t read_record(int segment);
  [[noreturn]] void short_record() const;

  DatasetReader in_;
  std::int16_t count_ = 0;
  int walked_ = 0;  // records of the sequential walk read so far
};
