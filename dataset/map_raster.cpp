#include "dataset/map_raster.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dataset/dataset_files.h"
#include "dataset/little_endian.h"
#include "graphics/line_walk.h"

namespace {

constexpr std::size_t RECORD_HEAD = 18;  // bytes: point count and box
constexpr std::size_t POINT = 8;         // bytes: latitude, longitude
constexpr int MAX_WORKERS = 8;

// Points of one record inside a block; joined: the first point continues the line from
// (prev_lat, prev_lon), the record's last point in an earlier block.
struct Run {
  std::size_t offset;
  std::size_t count;
  bool joined;
  float prev_lat, prev_lon;
};

struct Block {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::vector<Run> runs;
};

class MaskPainter {
 public:
  MaskPainter(const MapFrame& frame, int width, int height, std::uint8_t* mask)
      : frame_(frame), w_(width), h_(height), mask_(mask) {}

  void paint(const Block& block) const {
    for (const Run& run : block.runs) {
      std::int32_t px = 0, py = 0;
      bool have_prev = run.joined && frame_pixel(frame_, run.prev_lat, run.prev_lon, px, py);
      const std::uint8_t* p = block.bytes.get() + run.offset;
      for (std::size_t i = 0; i < run.count; ++i, p += POINT) {
        std::int32_t x = 0, y = 0;
        const bool here = frame_pixel(frame_, load_f32le(p), load_f32le(p + 4), x, y);
        if (here && have_prev) line(x, y, px, py);
        px = x;
        py = y;
        have_prev = here;
      }
    }
  }

 private:
  void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const {
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= w_ && x2 >= w_) ||
        (y1 >= h_ && y2 >= h_)) {
      return;
    }
    std::uint8_t* mask = mask_;
    const int w = w_;
    walk_line(x1, y1, x2, y2, w_, h_, [mask, w](int x, int y) {
      mask[static_cast<std::size_t>(y) * w + x] = 1;
    });
  }

  const MapFrame frame_;
  const int w_, h_;
  std::uint8_t* const mask_;
};

// Splits the point file into blocks of whole points: the sequential walk's state carried
// from block to block, and the checks that end the program on a damaged file.
class BlockParser {
 public:
  explicit BlockParser(DatasetReader& in) : in_(in) {}

  bool done() const { return started_ && record_ == count_ && left_ == 0; }

  // Fills the block with the carried tail of the last one and fresh bytes, and lists
  // its runs. False when there is nothing more to read or the file is damaged.
  bool fill(Block& block, std::size_t block_size) {
    if (done() || damaged()) return false;
    std::memcpy(block.bytes.get(), carry_, carried_);
    const std::size_t got = in_.read_into(block.bytes.get() + carried_, block_size);
    block.size = carried_ + got;
    block.runs.clear();
    std::size_t pos = 0;
    if (!started_) {
      if (block.size < 2) {
        if (got == 0) return fail(0);
        carried_ = block.size;
        std::memcpy(carry_, block.bytes.get(), carried_);
        return true;
      }
      count_ = std::max<std::int16_t>(0, load_i16le(block.bytes.get()));
      pos = 2;
      started_ = true;
    }
    const std::uint8_t* b = block.bytes.get();
    while (!done()) {
      if (left_ == 0) {
        if (block.size - pos < RECORD_HEAD) break;
        const std::int16_t n = load_i16le(b + pos);
        pos += RECORD_HEAD;
        ++record_;
        left_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        joined_ = false;
        const std::int64_t end = offset_ + static_cast<std::int64_t>(pos + left_ * POINT);
        if (end > in_.size()) return fail(record_);
        continue;
      }
      const std::size_t whole = std::min(left_, (block.size - pos) / POINT);
      if (whole == 0) break;
      block.runs.push_back(Run{pos, whole, joined_, prev_lat_, prev_lon_});
      pos += whole * POINT;
      left_ -= whole;
      prev_lat_ = load_f32le(b + pos - POINT);
      prev_lon_ = load_f32le(b + pos - POINT + 4);
      joined_ = true;
    }
    carried_ = done() ? 0 : block.size - pos;
    offset_ += static_cast<std::int64_t>(pos);
    if (!done() && got == 0) return fail(left_ == 0 ? record_ + 1 : record_);
    std::memcpy(carry_, b + pos, carried_);
    return true;
  }

  bool damaged() const { return bad_record_ >= 0; }

  // Ends the program with the message for the damage found.
  [[noreturn]] void report() const {
    if (bad_record_ == 0) {
      in_.damaged("Point file '%s' is damaged: it holds no segment count.\n\n", in_.name().c_str());
    }
    in_.damaged("Point file '%s' is damaged: segment %d of %d runs past the end of the file.\n\n",
                in_.name().c_str(), bad_record_, count_);
  }

  static constexpr std::size_t CARRY = RECORD_HEAD;  // most bytes carried to the next block

 private:
  DatasetReader& in_;
  bool started_ = false;
  std::int16_t count_ = 0;
  int record_ = 0;        // records begun
  std::size_t left_ = 0;  // points of the current record still to come
  bool joined_ = false;
  float prev_lat_ = 0, prev_lon_ = 0;
  std::int64_t offset_ = 0;  // file offset of the next block's first byte
  std::uint8_t carry_[CARRY] = {};
  std::size_t carried_ = 0;
  int bad_record_ = -1;  // 0: no segment count; else the record that runs past the end

  bool fail(int record) {
    bad_record_ = record;
    return false;
  }
};

int worker_count(const DatasetReader& in, const MapRasterOptions& options) {
  if (options.workers >= 0) return options.workers;
  if (in.size() <= static_cast<std::int64_t>(2 * options.block_size)) return 0;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 0, MAX_WORKERS);
}

// Blocks handed from the reader to the workers and back.
class BlockQueue {
 public:
  explicit BlockQueue(std::size_t slots) {
    for (std::size_t i = 0; i < slots; ++i) free_.push_back(i);
  }
  std::size_t take_free() {
    std::unique_lock lock(m_);
    free_cv_.wait(lock, [&] { return !free_.empty(); });
    const std::size_t i = free_.back();
    free_.pop_back();
    return i;
  }
  void give_free(std::size_t i) {
    {
      std::lock_guard lock(m_);
      free_.push_back(i);
    }
    free_cv_.notify_one();
  }
  void give_work(std::size_t i) {
    {
      std::lock_guard lock(m_);
      work_.push_back(i);
    }
    work_cv_.notify_one();
  }
  // False once closed and drained.
  bool take_work(std::size_t& i) {
    std::unique_lock lock(m_);
    work_cv_.wait(lock, [&] { return !work_.empty() || closed_; });
    if (work_.empty()) return false;
    i = work_.front();
    work_.erase(work_.begin());
    return true;
  }
  void close() {
    {
      std::lock_guard lock(m_);
      closed_ = true;
    }
    work_cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable free_cv_, work_cv_;
  std::vector<std::size_t> free_, work_;
  bool closed_ = false;
};

}  // namespace

void raster_point_file(DatasetReader& in, const MapFrame& frame, int width, int height,
                       std::vector<std::uint8_t>& mask, const MapRasterOptions& options) {
  const std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0);
  mask.assign(pixels, 0);
  const int workers = worker_count(in, options);
  const std::size_t slots = workers == 0 ? 1 : static_cast<std::size_t>(workers) + 2;
  std::vector<Block> blocks(slots);
  for (Block& b : blocks) {
    b.bytes = std::make_unique<std::uint8_t[]>(options.block_size + BlockParser::CARRY);
  }
  BlockParser parser(in);

  if (workers == 0) {
    const MaskPainter painter(frame, width, height, mask.data());
    while (parser.fill(blocks[0], options.block_size)) painter.paint(blocks[0]);
    if (parser.damaged()) parser.report();
    return;
  }

  std::vector<std::vector<std::uint8_t>> masks(workers);
  BlockQueue queue(slots);
  std::vector<std::thread> threads;
  for (int t = 0; t < workers; ++t) {
    masks[t].assign(pixels, 0);
    threads.emplace_back([&, t] {
      const MaskPainter painter(frame, width, height, masks[t].data());
      for (std::size_t i = 0; queue.take_work(i);) {
        painter.paint(blocks[i]);
        queue.give_free(i);
      }
    });
  }
  for (;;) {
    const std::size_t i = queue.take_free();
    if (!parser.fill(blocks[i], options.block_size)) break;
    queue.give_work(i);
  }
  queue.close();
  for (std::thread& t : threads) t.join();
  if (parser.damaged()) parser.report();
  for (const std::vector<std::uint8_t>& m : masks) {
    for (std::size_t p = 0; p < pixels; ++p) mask[p] |= m[p];
  }
}
