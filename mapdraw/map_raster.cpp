#include "mapdraw/map_raster.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "host/cpu_cores.h"
#include "host/worker_threads.h"
#include "mapdraw/claimed_blocks.h"

namespace {

// A whole run on 1 M points (8 MB) measured 6.5-8.4 ms with 2 or 3 threads and
// 5.7-6.5 ms with 6, at load 9-11; more than 8 gained nothing more.
constexpr std::int64_t BYTES_PER_THREAD = 1280 << 10;
// Past this many threads the copying out of the page cache gains nothing more.
constexpr int MAX_THREADS = 16;
// The block buffers together, whatever the thread count, so memory stays flat; a block
// is at most the largest size and at least the smallest.
constexpr std::size_t BUFFER_BUDGET = 2 << 20;
constexpr std::size_t LARGEST_BLOCK = 128 << 10, SMALLEST_BLOCK = 32 << 10;
// Claimed blocks of a small file are half the size: in a run of a few milliseconds each
// thread's buffer pages are faulted in and given back at exit. At 1 M points (8 MB, six
// threads) the draw took 1.2-1.3 ms with 64 KB blocks, 1.5-1.6 ms with 128 KB, and the
// process's exit 0.3 ms against 0.55 ms (load 9-10).
constexpr std::int64_t SMALL_FILE = 32 << 20;
constexpr std::size_t SMALL_FILE_BLOCK = 64 << 10;

constexpr std::size_t RUNS_RESERVED = 64;

// A block and a half a thread: one being painted or read, and room to read ahead while
// the block before waits to be parsed.
int slot_count(int threads) {
  return threads + threads / 2 + 1;
}

// Each byte of bits as the eight bytes of 0 and 1 it stands for, lowest bit first.
constexpr auto SPREAD = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int j = 0; j < 8; ++j) table[b][j] = static_cast<std::uint8_t>((b >> j) & 1);
  }
  return table;
}();

// One thread for every 1.25 MB of the file, up to the processors this process may
// run on: a thread costs its start, block buffers and a mask to merge.
int thread_count(std::int64_t bytes, const MapRasterOptions& options) {
  if (options.workers >= 0) return options.workers + 1;
  const std::int64_t by_size = bytes / BYTES_PER_THREAD;
  return static_cast<int>(
      std::clamp<std::int64_t>(by_size, 1, std::min(host::usable_cores(), MAX_THREADS)));
}

std::size_t block_size(int threads, const MapRasterOptions& options) {
  if (options.block_size > 0) return options.block_size;
  const std::size_t share = BUFFER_BUDGET / static_cast<std::size_t>(slot_count(threads));
  return std::clamp(share / 4096 * 4096, SMALLEST_BLOCK, LARGEST_BLOCK);
}

// The blocks in flight and the threads' common state. A thread reads a block into a free
// buffer, then parses, in file order, every block whose bytes are in (the parse is
// cheap, so it is done under the lock), and paints any parsed block; it waits only when
// there is nothing of either kind to do.
class Pipeline {
 public:
  Pipeline(const DatasetReader& in, std::size_t block_size, std::vector<PointBlock>& blocks)
      : size_(in.size()), block_size_(block_size), parser_(in, block_size), slots_(blocks.size()) {
    for (std::size_t i = 0; i < blocks.size(); ++i) slots_[i].block = &blocks[i];
  }

  // One thread's share, drawing into its own painter's mask; every thread reads the one
  // open file at its own offsets.
  void run(const DatasetReader& in, const MaskPainter& painter) {
    std::unique_lock lock(m_);
    for (;;) {
      if (Slot* s = find(Slot::PARSED)) {
        s->state = Slot::PAINTING;
        lock.unlock();
        painter.paint(*s->block);
        lock.lock();
        s->state = Slot::FREE;
        cv_.notify_one();  // a buffer to read into
        continue;
      }
      Slot* s = find(Slot::FREE);
      if (s && !parser_.finished() && next_ < parser_.blocks()) {
        const std::int64_t k = next_++;
        s->state = Slot::READING;
        s->index = k;
        lock.unlock();
        const std::int64_t at = k * static_cast<std::int64_t>(block_size_);
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(block_size_, size_ - at));
        const std::size_t got = in.read_at(at, s->block->bytes.get() + BlockParser::FRONT, want);
        lock.lock();
        s->state = Slot::READ;
        s->got = got;
        s->short_read = got < want;
        // One waiting thread for each block parsed here beyond the one this thread takes.
        for (int parsed = parse_ready(); parsed > 1; --parsed) cv_.notify_one();
        if (parser_.finished()) cv_.notify_all();
        continue;
      }
      if (reading_or_painting() == 0 && (parser_.finished() || next_ >= parser_.blocks())) break;
      cv_.wait(lock);
    }
    cv_.notify_all();
  }

  const BlockParser& parser() const { return parser_; }

 private:
  struct Slot {
    enum State { FREE, READING, READ, PARSED, PAINTING } state = FREE;
    std::int64_t index = -1;
    std::size_t got = 0;
    bool short_read = false;
    PointBlock* block = nullptr;
  };

  Slot* find(Slot::State state) {
    for (Slot& s : slots_) {
      if (s.state == state) return &s;
    }
    return nullptr;
  }

  int reading_or_painting() const {
    int n = 0;
    for (const Slot& s : slots_) n += s.state == Slot::READING || s.state == Slot::PAINTING;
    return n;
  }

  // Parses the blocks that are next in file order and read; returns how many.
  int parse_ready() {
    int parsed = 0;
    for (bool more = true; more;) {
      more = false;
      for (Slot& s : slots_) {
        if (s.state == Slot::READ && s.index == turn_) {
          parser_.parse(*s.block, s.index, s.got, s.short_read);
          s.state = Slot::PARSED;
          ++turn_;
          ++parsed;
          more = true;
        }
      }
    }
    return parsed;
  }

  const std::int64_t size_;
  const std::size_t block_size_;
  std::mutex m_;
  std::condition_variable cv_;
  BlockParser parser_;
  std::vector<Slot> slots_;
  std::int64_t next_ = 0;  // next block to read
  std::int64_t turn_ = 0;  // next block to parse
};

}  // namespace

void MapRaster::fit(int threads, std::size_t size, std::size_t mask_bytes) {
  if (size != block_size_) blocks_.clear();
  block_size_ = size;
  const auto slots = static_cast<std::size_t>(slot_count(threads));
  while (blocks_.size() < slots) {
    blocks_.emplace_back();
    blocks_.back().bytes =
        std::make_unique_for_overwrite<std::uint8_t[]>(BlockParser::FRONT + size);
    // Room for the runs of a block of whole records, so the threads that parse allocate
    // nothing.
    blocks_.back().runs.reserve(RUNS_RESERVED);
  }
  blocks_.resize(slots);
  fit_masks(threads, mask_bytes);
}

void MapRaster::fit_claimed(int threads, std::size_t size, std::size_t mask_bytes) {
  if (size != claimed_size_) claimed_.clear();
  claimed_size_ = size;
  while (claimed_.size() < static_cast<std::size_t>(threads)) {
    claimed_.emplace_back();
    claimed_.back().bytes =
        std::make_unique_for_overwrite<std::uint8_t[]>(ClaimedBlocks::buffer_bytes(size));
    // As many runs as a block can hold, so the threads allocate nothing.
    claimed_.back().runs.reserve(ClaimedBlocks::most_runs(size));
  }
  fit_masks(threads, mask_bytes);
}

void MapRaster::fit_masks(int threads, std::size_t mask_bytes) {
  if (mask_bytes != mask_bytes_) masks_.clear();
  mask_bytes_ = mask_bytes;
  while (masks_.size() < static_cast<std::size_t>(threads)) {
    masks_.push_back(
        std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(mask_bytes, 1)));
  }
  painted_.assign(static_cast<std::size_t>(threads), 0);
}

std::uint8_t* MapRaster::clear_mask(int t) {
  std::uint8_t* const m = masks_[static_cast<std::size_t>(t)].get();
  std::memset(m, 0, mask_bytes_);
  painted_[static_cast<std::size_t>(t)] = 1;
  return m;
}

bool MapRaster::draw_claimed(const DatasetReader& in, const MapFrame& frame, int width, int height,
                             const MapRasterOptions& options,
                             std::span<const std::int32_t> offsets) {
  const std::size_t block = options.block_size > 0   ? options.block_size
                            : in.size() < SMALL_FILE ? SMALL_FILE_BLOCK
                                                     : LARGEST_BLOCK;
  ClaimedBlocks blocks;
  if (!blocks.plan(in, offsets, block)) return false;
  const int threads = thread_count(blocks.end(), options);
  fit_claimed(threads, block, MaskPainter::mask_bytes(width, height));
  host::run_on_threads(threads, [&](int t) {
    blocks.run(in, MaskPainter(frame, width, height, clear_mask(t), options.path), claimed_[t]);
  });
  return blocks.agreed();
}

void MapRaster::draw_in_order(const DatasetReader& in, const MapFrame& frame, int width, int height,
                              const MapRasterOptions& options) {
  const int threads = thread_count(in.size(), options);
  const std::size_t block = block_size(threads, options);
  fit(threads, block, MaskPainter::mask_bytes(width, height));
  Pipeline pipeline(in, block, blocks_);
  host::run_on_threads(threads, [&](int t) {
    pipeline.run(in, MaskPainter(frame, width, height, clear_mask(t), options.path));
  });
  if (pipeline.parser().damaged()) pipeline.parser().report();
}

std::span<const std::uint8_t> MapRaster::merge_bits() {
  // The union of the threads' bits (through plain pointers: the byte stores could alias
  // the vectors' sizes and keep the loop from being vectorised).
  // A share that found no thread to run on left its mask as it was.
  std::uint8_t* const bits = masks_[0].get();
  const std::size_t n = mask_bytes_;
  for (std::size_t t = 1; t < painted_.size(); ++t) {
    if (!painted_[t]) continue;
    const std::uint8_t* const m = masks_[t].get();
    for (std::size_t i = 0; i < n; ++i) bits[i] |= m[i];
  }
  return {bits, n};
}

std::span<const std::uint8_t> MapRaster::draw_bits(const DatasetReader& in, const MapFrame& frame,
                                                   int width, int height,
                                                   const MapRasterOptions& options,
                                                   std::span<const std::int32_t> offsets) {
  if (!draw_claimed(in, frame, width, height, options, offsets)) {
    draw_in_order(in, frame, width, height, options);
  }
  return merge_bits();
}

void MapRaster::draw(const DatasetReader& in, const MapFrame& frame, int width, int height,
                     std::vector<std::uint8_t>& mask, const MapRasterOptions& options,
                     std::span<const std::int32_t> offsets) {
  const std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0);
  const std::span<const std::uint8_t> bits = draw_bits(in, frame, width, height, options, offsets);
  mask.resize(pixels);
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) std::memcpy(&mask[i], SPREAD[bits[i >> 3]].data(), 8);
  for (; i < pixels; ++i) mask[i] = (bits[i >> 3] >> (i & 7)) & 1;
}
