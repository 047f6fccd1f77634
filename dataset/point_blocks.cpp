/*
 * Steps through the records of a point file block by block and lists the whole points found. The
 * calls of parse depend on each other: the segment count, the record in progress, its last point
 * and the cut bytes all pass from one to the next. keep_tail closes a block, saves what is left
 * over and notices a file that ends too soon.
 */
#include "dataset/point_blocks.h"

#include <algorithm>
#include <cstring>

#include "host/text_encoding.h"

BlockParser::BlockParser(const DatasetReader& in, std::size_t block_size)
    : in_(in),
      blocks_(in.size() <= 0 ? 0 : (in.size() - 1) / static_cast<std::int64_t>(block_size) + 1) {
  if (in.size() < static_cast<std::int64_t>(COUNT_BYTES)) bad_record_ = 0;
}

void BlockParser::parse(PointBlock& block, std::int64_t k, std::size_t got, bool short_read) {
  last_ = k + 1 >= blocks_ || short_read;
  block.runs.clear();
  if (finished()) return;
  // The carried bytes end exactly where the new ones begin, so b points at one unbroken stretch
  // whose first byte is at offset_ in the file.
  std::uint8_t* b = block.bytes.get() + FRONT - carried_;
  std::memcpy(b, carry_, carried_);
  const std::size_t size = carried_ + got;
  std::size_t pos = 0;
  if (!started_) {
    if (size < COUNT_BYTES) return keep_tail(b, size, 0);
    count_ = std::max<std::int16_t>(0, load_i16le(b));
    pos = COUNT_BYTES;
    started_ = true;
  }
  while (!done()) {
    if (left_ == 0) {
      if (size - pos < RECORD_HEAD_BYTES) break;
      const std::int16_t n = load_i16le(b + pos + RECORD_COUNT);
      pos += RECORD_HEAD_BYTES;
      ++record_;
      // A negative count is taken as an empty record.
      left_ = n > 0 ? static_cast<std::size_t>(n) : 0;
      joined_ = false;
      // A record that runs past the end of the file is found before it is read.
      if (offset_ + static_cast<std::int64_t>(pos + left_ * POINT_BYTES) > in_.size()) {
        bad_record_ = record_;
        return;
      }
      continue;
    }
    // With points of 8 bytes, 30 remaining bytes give 3 points, and 6 bytes are carried over.
    const std::size_t whole = std::min(left_, (size - pos) / POINT_BYTES);
    if (whole == 0) break;
    block.runs.push_back(PointRun{static_cast<std::size_t>(b - block.bytes.get()) + pos, whole,
                                  joined_, prev_lat_, prev_lon_});
    pos += whole * POINT_BYTES;
    left_ -= whole;
    prev_lat_ = load_f32le(b + pos - POINT_BYTES + POINT_LAT);
    prev_lon_ = load_f32le(b + pos - POINT_BYTES + POINT_LON);
    joined_ = true;
  }
  keep_tail(b, size, pos);
}

void BlockParser::report() const {
  if (bad_record_ == 0) {
    in_.damaged("Point file '%s' is damaged: it holds no segment count.\n\n",
                host::terminal_safe(in_.name()).c_str());
  }
  in_.damaged("Point file '%s' is damaged: segment %d of %d runs past the end of the file.\n\n",
              host::terminal_safe(in_.name()).c_str(), bad_record_, count_);
}

void BlockParser::keep_tail(const std::uint8_t* b, std::size_t size, std::size_t pos) {
  offset_ += static_cast<std::int64_t>(pos);
  // Bytes after the last record are dropped.
  carried_ = done() ? 0 : size - pos;
  std::memcpy(carry_, b + pos, carried_);
  // The last block read and the walk not at its end: the file stops short.
  if (!done() && last_) bad_record_ = !started_ ? 0 : left_ == 0 ? record_ + 1 : record_;
}
