// The point file cut into blocks of a fixed size, each parsed after the one before it:
// the parse only steps from record head to record head, listing where in the block each
// record's whole points lie, so the points can be drawn in any order afterwards. The bytes
// of a record head or point that a block boundary cuts are carried into the next block.
// A record that runs past the end of the file is found before any of it is listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dataset/dataset_layout.h"
#include "dataset/dataset_reader.h"

// Points of one record inside a block; joined: the first point continues the line from
// (prev_lat, prev_lon), the record's last point in an earlier block.
struct PointRun {
  std::size_t offset;  // bytes from the start of the block's buffer
  std::size_t count;   // points
  bool joined;
  float prev_lat, prev_lon;  // degrees
};

// One block's buffer: BlockParser::FRONT bytes of room for the carried bytes, then the
// block's own bytes of the file; and its runs once parsed.
struct PointBlock {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::vector<PointRun> runs;
};

class BlockParser {
 public:
  static constexpr std::size_t FRONT = RECORD_HEAD_BYTES;  // room for carried bytes

  // in: the point file (only its name and size are used).
  BlockParser(const DatasetReader& in, std::size_t block_size);

  std::int64_t blocks() const { return blocks_; }  // blocks of block_size in the file
  bool finished() const { return done() || damaged(); }
  bool damaged() const { return bad_record_ >= 0; }

  // Lists the runs of block k (blocks in order from 0), whose got bytes lie at
  // block.bytes + FRONT; the carried bytes go in front of them. A block read short (the
  // file shrank) is the end of the file.
  void parse(PointBlock& block, std::int64_t k, std::size_t got, bool short_read);

  // Ends the program with the message for the damage found.
  [[noreturn]] void report() const;

 private:
  bool done() const { return started_ && record_ == count_ && left_ == 0; }
  void keep_tail(const std::uint8_t* b, std::size_t size, std::size_t pos);

  const DatasetReader& in_;
  const std::int64_t blocks_;
  bool started_ = false;
  bool last_ = false;  // the block being parsed ends the file
  std::int16_t count_ = 0;
  int record_ = 0;        // records begun
  std::size_t left_ = 0;  // points of the current record still to come
  bool joined_ = false;
  float prev_lat_ = 0, prev_lon_ = 0;
  std::int64_t offset_ = 0;  // file offset of the first byte not yet parsed
  std::uint8_t carry_[FRONT] = {};
  std::size_t carried_ = 0;
  int bad_record_ = -1;  // 0: no segment count; else the record that runs past the end
};
