/*
 * Draws a point file in byte blocks shared out among threads. The plan comes first, on one thread:
 * it checks the offsets and sets the end, block size and block count, which the drawing threads
 * then only read. Each thread runs with a buffer and mask of its own, so the block counter and the
 * disagreement flag are all they write in common. The flag is worth asking only after every thread
 * has returned, and when it is set the masks may be partly painted.
 */
#include "mapdraw/claimed_blocks.h"

#include <algorithm>

bool ClaimedBlocks::plan(const DatasetReader& in, std::span<const std::int32_t> offsets,
                         std::size_t block_size) {
  offsets_ = offsets;
  next_.store(0, std::memory_order_relaxed);
  disagreed_.store(false, std::memory_order_relaxed);
  const std::size_t n = offsets.size();
  if (n == 0 || block_size == 0) return false;
  std::uint8_t count[COUNT_BYTES];
  if (in.read_at(0, count, COUNT_BYTES) != COUNT_BYTES ||
      load_i16le(count) != static_cast<std::int64_t>(n) || offsets[0] != COUNT_BYTES) {
    return false;
  }
  for (std::size_t i = 1; i < n; ++i) {
    // Subtracted in 64 bits so that wild offsets cannot overflow. The gap must be a record head
    // plus a whole number of points, from 0 to INT16_MAX, which also makes the offsets rise, as
    // the binary search in run needs.
    const std::int64_t d = std::int64_t{offsets[i]} - offsets[i - 1];
    if (d < record_size(0) || d > record_size(INT16_MAX) ||
        (d - record_size(0)) % static_cast<std::int64_t>(POINT_BYTES) != 0) {
      return false;
    }
  }
  // No offset follows the last record, so its length comes from its own count.
  if (in.read_at(offsets[n - 1], count, COUNT_BYTES) != COUNT_BYTES) return false;
  end_ = offsets[n - 1] + record_size(load_i16le(count));
  if (end_ > in.size()) return false;
  block_size_ = static_cast<std::int64_t>(block_size);
  // Rounded up, so a partial last block counts: 100 bytes in blocks of 64 make 2.
  blocks_ = (end_ + block_size_ - 1) / block_size_;
  return true;
}

void ClaimedBlocks::run(const DatasetReader& in, const MaskPainter& painter, PointBlock& block) {
  constexpr auto point = static_cast<std::int64_t>(POINT_BYTES);
  constexpr auto margin = static_cast<std::int64_t>(MARGIN);
  const std::size_t n = offsets_.size();
  std::uint8_t* const buffer = block.bytes.get();
  for (;;) {
    if (disagreed_.load(std::memory_order_relaxed)) return;
    // Relaxed order is enough: the addition is atomic, so no two threads get the same block, and
    // the counter publishes no other data.
    const std::int64_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k >= blocks_) return;
    const std::int64_t start = k * block_size_, stop = std::min(start + block_size_, end_);
    const std::int64_t from = std::max<std::int64_t>(start - margin, 0);
    const auto want = static_cast<std::size_t>(std::min(stop + margin, end_) - from);
    if (in.read_at(from, buffer, want) != want) {
      disagreed_.store(true, std::memory_order_relaxed);
      return;
    }
    block.runs.clear();
    // The record holding the block's first byte, then each that begins before its end.
    std::size_t i = static_cast<std::size_t>(
        std::upper_bound(offsets_.begin(), offsets_.end(), start) - offsets_.begin());
    // The search found the first record beginning after start, so the one before it holds start.
    // Block 0 begins ahead of the first record and stays at 0.
    i = i > 0 ? i - 1 : 0;
    for (; i < n && offsets_[i] < stop; ++i) {
      const std::int64_t head = offsets_[i], next = i + 1 < n ? offsets_[i + 1] : end_;
      // A record begun in an earlier block is checked there, since its count may lie before this
      // buffer; the last one's count was used by plan.
      if (head >= start && i + 1 < n &&
          record_size(load_i16le(buffer + (head - from) + RECORD_COUNT)) != next - head) {
        disagreed_.store(true, std::memory_order_relaxed);
        return;
      }
      // The points that begin in the block.
      const std::int64_t points = head + static_cast<std::int64_t>(RECORD_HEAD_BYTES);
      const std::int64_t count = (next - points) / point;
      // Rounded up to the first point beginning in the block. With 8-byte points and start 20
      // bytes past the first, (20 + 7) / 8 = 3: the point at byte 16 belongs to the block before.
      const std::int64_t first = points >= start ? 0 : (start - points + point - 1) / point;
      const std::int64_t last = stop <= points ? 0 : std::min(count, (stop - points + point - 1) / point);
      if (last <= first) continue;
      PointRun r{static_cast<std::size_t>(points + first * point - from),
                 static_cast<std::size_t>(last - first), first > 0, 0, 0};
      if (r.joined) {
        const std::uint8_t* before = buffer + r.offset - POINT_BYTES;
        r.prev_lat = load_f32le(before + POINT_LAT);
        r.prev_lon = load_f32le(before + POINT_LON);
      }
      block.runs.push_back(r);
    }
    painter.paint(block);
  }
}
