// The point file drawn by threads that each claim the next block of it from an atomic
// counter, with no lock and no order among them: the header's record offsets say which
// records, and which of their points, a block holds. A block is read with one point's
// bytes either side, so that a run cut by its start has the point before it and a point
// cut by its end is whole. The count of every record that begins in a block is checked
// against the offsets as the block is drawn; a file that disagrees with its header (or
// shrinks) stops every thread, and the caller draws it the sequential way instead, whose
// parse gives the reader's message.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dataset/dataset_reader.h"
#include "dataset/point_blocks.h"
#include "mapdraw/mask_painter.h"

class ClaimedBlocks {
 public:
  static constexpr std::size_t MARGIN = POINT_BYTES;  // bytes read either side of a block

  // The buffer a thread reads a block of block_size into, and the runs it can list.
  static std::size_t buffer_bytes(std::size_t block_size) { return block_size + 2 * MARGIN; }
  static std::size_t most_runs(std::size_t block_size) {
    return block_size / RECORD_HEAD_BYTES + 2;
  }

  // Plans the blocks of the point file by the offsets, after checking them against the
  // file's count, the spacing of records and the last record's end; false when they do
  // not fit (nothing is drawn then). offsets must outlive the drawing.
  bool plan(const DatasetReader& in, std::span<const std::int32_t> offsets, std::size_t block_size);

  std::int64_t end() const { return end_; }  // the byte after the last record

  // One thread's share: blocks claimed until none is left, each read into block.bytes
  // (buffer_bytes) and painted; block.runs holds most_runs without growing.
  void run(const DatasetReader& in, const MaskPainter& painter, PointBlock& block);

  // Every block was read whole and agreed with the offsets.
  bool agreed() const { return !disagreed_.load(std::memory_order_relaxed); }

 private:
  std::span<const std::int32_t> offsets_;
  std::int64_t end_ = 0;
  std::int64_t block_size_ = 0;
  std::int64_t blocks_ = 0;
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> disagreed_{false};
};
