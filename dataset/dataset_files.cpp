// Readers of the three dataset files. Counts and offsets are checked against the size of
// the file before anything is read past them, so a damaged file never yields garbage.
#include "dataset/dataset_files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "host/failure.h"
#include "host/text_encoding.h"

std::int32_t DelZ = 0;

namespace {

[[noreturn]] void fail_as_is(const char* format, const char* name) {
  char text[1024];
  std::snprintf(text, sizeof text, format, name);
  throw host::Failure(text, host::FailureScreen::as_is);
}

}  // namespace

// Takes the smallest nonzero distance from the first value, not between neighbours: 100, 130, 110
// gives 30 and 10, so 10; 100, 130, 135 gives 30, not 5. With no differing value the result stays
// NO_INTERVAL.
std::int32_t contour_interval(const std::int32_t* z, std::size_t n) {
  if (n == 0) return NO_INTERVAL;
  const std::int32_t first = z[0];
  std::int32_t d_min = NO_INTERVAL;
  for (std::size_t i = 1; i < n; ++i) {
    // Differences wrap as 32-bit two's complement: negating the minimum stays negative.
    auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(first) -
                                       static_cast<std::uint32_t>(z[i]));
    if (d < 0) d = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(d));
    // Skips values equal to the first as well as the distance that stayed negative.
    if (d <= 0) continue;
    if (d < d_min) d_min = d;
  }
  return d_min;
}

// Returns false only when the file cannot be opened; a file too short for its count goes to
// in_.damaged. A negative count passes, so callers deal with it: read_hdr reads no segments,
// Dataset rejects it.
bool HeaderFile::open(const std::string& base, DatasetReader::Mode mode) {
  if (!in_.open(base + ".hdr", mode)) return false;
  read_ = 0;
  if (!in_.want(COUNT_BYTES))
    in_.damaged("Header file '%s' is damaged: it holds no segment count.\n\n",
                host::terminal_safe(name()).c_str());
  count_ = load_i16le(in_.data());
  in_.consume(COUNT_BYTES);
  // The division drops a partial entry: a count of 5 with room for 3 and a half reports segment 4
  // of 5.
  const std::int64_t whole = (in_.size() - static_cast<std::int64_t>(COUNT_BYTES)) /
                             static_cast<std::int64_t>(HEADER_ENTRY_BYTES);
  if (count_ > whole) {
    in_.damaged("Header file '%s' is damaged: it ends inside segment %d of %d.\n\n",
                host::terminal_safe(name()).c_str(), static_cast<int>(whole) + 1, count_);
  }
  return true;
}

SegmentHeader HeaderFile::next() {
  // Counted before the check, so the message numbers segments from 1.
  ++read_;
  if (!in_.want(HEADER_ENTRY_BYTES)) {
    in_.damaged("Header file '%s' is damaged: it holds no entry for segment %d.\n\n",
                host::terminal_safe(name()).c_str(), read_);
  }
  const SegmentHeader h = load_header_entry(in_.data());
  in_.consume(HEADER_ENTRY_BYTES);
  return h;
}

bool AttributeFile::open(const std::string& base, DatasetReader::Mode mode) {
  return in_.open(base + ".atr", mode);
}

// False at the end of the file, also when fewer than ATTRIBUTE_BYTES remain. What that means is up
// to the caller: read_atr stops there, Dataset reports damage.
bool AttributeFile::next(std::int32_t& z) {
  if (!in_.want(ATTRIBUTE_BYTES)) return false;
  z = load_i32le(in_.data());
  in_.consume(ATTRIBUTE_BYTES);
  return true;
}

bool PointFile::open(const std::string& base, DatasetReader::Mode mode) {
  count_ = 0;
  walked_ = 0;
  return in_.open(base + ".bin", mode);
}

// Goes back to the start of the file, so calling it again restarts the sequential walk, and leaves
// the reader at the first record.
std::int16_t PointFile::count() {
  if (!in_.seek(0) || !in_.want(COUNT_BYTES)) {
    in_.damaged("Point file '%s' is damaged: it holds no segment count.\n\n",
                host::terminal_safe(name()).c_str());
  }
  count_ = load_i16le(in_.data());
  in_.consume(COUNT_BYTES);
  walked_ = 0;
  return count_;
}

// Reads a head at the current position, so count() must come first and the caller must have
// consumed the previous record's points, which read_record leaves unread.
std::int16_t PointFile::next_record() {
  return read_record(++walked_);
}

std::int16_t PointFile::record_at(std::int32_t offset, int segment) {
  seek_record(offset, segment);
  // The negative number selects the message without a total; adding 1 makes even segment 0
  // negative, as -1.
  return read_record(-(segment + 1));
}

void PointFile::seek_record(std::int32_t offset, int segment) {
  walked_ = 0;
  if (!in_.seek(offset)) {
    in_.damaged("Point file '%s' is damaged: segment %d starts at byte %" PRId32
                ", outside the file.\n\n",
                host::terminal_safe(name()).c_str(), segment + 1, offset);
  }
}

// segment: 1-based number in the sequential walk, or minus the number in a walk by header.
std::int16_t PointFile::read_record(int segment) {
  // The head must be in the buffer before its point count is read, hence this order. position() is
  // still the record's start, so the whole record is measured against the file size.
  if (!in_.want(RECORD_HEAD_BYTES) ||
      in_.position() + record_size(load_i16le(in_.data() + RECORD_COUNT)) > in_.size()) {
    if (segment > 0) {
      in_.damaged("Point file '%s' is damaged: segment %d of %d runs past the end of the file.\n\n",
                  host::terminal_safe(name()).c_str(), segment, count_);
    }
    in_.damaged("Point file '%s' is damaged: segment %d runs past the end of the file.\n\n",
                host::terminal_safe(name()).c_str(), -segment);
  }
  const std::int16_t n = load_i16le(in_.data() + RECORD_COUNT);
  in_.consume(RECORD_HEAD_BYTES);
  return n;
}

void PointFile::short_record() const {
  in_.damaged("Point file '%s' is damaged: a segment runs past the end of the file.\n\n",
              host::terminal_safe(name()).c_str());
}

void read_hdr(const std::string& base, MapFrame& frame, int screen_width, int screen_height,
              std::vector<std::int32_t>* offsets) {
  HeaderFile hdr;
  if (!hdr.open(base, DatasetReader::Mode::text)) {
    fail_as_is("Could not open '%s' to read.\n\n", host::terminal_safe(base + ".hdr").c_str());
  }
  // The bounds start inverted, beyond real degrees, so the first box replaces them all.
  frame.maxlat = frame.maxlon = -720.0f;
  frame.minlat = frame.minlon = 720.0f;
  if (offsets) {
    offsets->clear();
    offsets->reserve(static_cast<std::size_t>(std::max<int>(hdr.count(), 0)));
  }
  for (int i = 0; i < hdr.count(); ++i) {
    const SegmentHeader h = hdr.next();
    // One push for each entry, so offsets[i] belongs to segment i.
    if (offsets) offsets->push_back(h.offset);
    if (h.lon_lo < frame.minlon) frame.minlon = h.lon_lo;
    if (h.lon_hi > frame.maxlon) frame.maxlon = h.lon_hi;
    if (h.lat_lo < frame.minlat) frame.minlat = h.lat_lo;
    if (h.lat_hi > frame.maxlat) frame.maxlat = h.lat_hi;
  }
  project_frame(frame, screen_width, screen_height);
}

// Sets only maxz and minz in frame and returns the contour interval.
std::int32_t read_atr(const std::string& base, MapFrame& frame) {
  AttributeFile atr;
  if (!atr.open(base, DatasetReader::Mode::text)) {
    fail_as_is("Could not open '%s' to read.\n\n", host::terminal_safe(base + ".atr").c_str());
  }
  std::int32_t first = 0;
  if (!atr.next(first)) {
    fail_as_is("Attribute file '%s' is damaged: it holds no whole Z value.\n\n",
               host::terminal_safe(atr.name()).c_str());
  }
  // Starting from a real value rather than 0 keeps a range such as 50..70 from reaching down to 0.
  std::int32_t max = first, min = first;
  std::vector<std::int32_t> z{first};
  for (std::int32_t v = 0; atr.next(v);) {
    if (max < v) max = v;
    if (v < min) min = v;
    z.push_back(v);
  }
  frame.maxz = static_cast<float>(max);
  frame.minz = static_cast<float>(min);
  return contour_interval(z.data(), z.size());
}
