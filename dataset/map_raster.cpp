#include "dataset/map_raster.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dataset/dataset_layout.h"
#include "graphics/line_walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int MAX_THREADS = 8;
constexpr std::int64_t BYTES_PER_THREAD = 2 << 20;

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
  std::vector<Run> runs;
};

class MaskPainter {
 public:
  MaskPainter(const MapFrame& frame, int width, int height, std::uint8_t* mask)
      : B0_(frame.B0),
        B1_(frame.B1),
        A0_(frame.A0),
        A1_(frame.A1),
        frame_(frame),
        w_(width),
        h_(height),
        mask_(mask) {}

  void paint(const Block& block) const {
    for (const Run& run : block.runs) {
      Pen pen;
      pen.have_prev = run.joined && frame_pixel(frame_, run.prev_lat, run.prev_lon, pen.x, pen.y);
      const std::uint8_t* p = block.bytes.get() + run.offset;
      for (std::size_t done = 0; done < run.count;) {
        const std::size_t n = std::min(BATCH, run.count - done);
        paint_batch(p, n, pen);
        p += n * POINT_BYTES;
        done += n;
      }
    }
  }

 private:
  static constexpr std::size_t BATCH = 256;  // points projected at a time

  // The walk's state between points.
  struct Pen {
    bool have_prev = false;     // a previous point with a position
    bool prev_plotted = false;  // and its pixel is in the mask already
    std::int32_t x = 0, y = 0;
  };

  // Pixels of n points, (row, column) pairs from slot 1 of yx on: truncated toward zero
  // when they fit an int32, else INT32_MIN (also for not a number), which step() then
  // works out exactly.
  void project(const std::uint8_t* p, std::size_t n, std::int32_t* yx) const {
    std::size_t k = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
      // Two points at a time, in double as frame_pixel computes them; the conversion
      // gives INT32_MIN for anything that does not fit.
      static_assert(POINT_LAT == 0 && POINT_LON == 4 && POINT_BYTES == 8);
      const __m128d mul = _mm_set_pd(B1_, A1_), add = _mm_set_pd(B0_, A0_);
      for (; k + 2 <= n; k += 2) {
        float f[4];
        std::memcpy(f, p + k * POINT_BYTES, sizeof f);
        const __m128 pts = _mm_loadu_ps(f);  // lat0 lon0 lat1 lon1
        const __m128d a = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(pts), mul), add);
        const __m128d b = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(pts, pts)), mul), add);
        const __m128i both = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yx + 2 * (k + 1)), both);
      }
    }
#endif
    for (; k < n; ++k) {
      std::int32_t x = INT32_MIN, y = INT32_MIN;
      if (!frame_pixel(frame_, load_f32le(p + k * POINT_BYTES + POINT_LAT),
                       load_f32le(p + k * POINT_BYTES + POINT_LON), x, y)) {
        x = y = INT32_MIN;
      }
      yx[2 * (k + 1)] = y;
      yx[2 * (k + 1) + 1] = x;
    }
  }

  // True when every point from k on lies on the screen at most one pixel from the one
  // before it (slot 0 holds the point before the first).
  bool all_short_steps(const std::int32_t* yx, std::size_t k, std::size_t n) const {
#if defined(__SSE2__)
    const __m128i limit = _mm_set_epi32(w_, h_, w_, h_), one = _mm_set1_epi32(1),
                  minus_one = _mm_set1_epi32(-1), zero = _mm_setzero_si128();
    __m128i bad = zero;
    for (; k + 2 <= n; k += 2) {
      const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yx + 2 * (k + 1)));
      const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yx + 2 * k));
      // With cur on the screen the wrapped difference is the true one.
      const __m128i d = _mm_sub_epi32(cur, prev);
      bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi32(d, one), _mm_cmplt_epi32(d, minus_one)));
      bad = _mm_or_si128(
          bad, _mm_or_si128(_mm_cmplt_epi32(cur, zero),
                            _mm_andnot_si128(_mm_cmpgt_epi32(limit, cur), _mm_set1_epi32(-1))));
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
#endif
    for (; k < n; ++k) {
      const std::int64_t y = yx[2 * (k + 1)], x = yx[2 * (k + 1) + 1];
      const std::int64_t dy = y - yx[2 * k], dx = x - yx[2 * k + 1];
      if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || x < 0 || y < 0 || x >= w_ || y >= h_)
        return false;
    }
    return true;
  }

  // True when the points in slots first..last all lie beyond one edge of the screen
  // (left, right, above or below) and none needs step()'s exact look: no line between
  // them can reach the screen.
  bool all_beyond_one_edge(const std::int32_t* yx, std::size_t first, std::size_t last) const {
    std::size_t j = first;
    std::uint32_t in_x = 0, in_y = 0;  // bit 0: a point not beyond the low edge, bit 1: the high
    bool exact = true;
#if defined(__SSE2__)
    const __m128i limit = _mm_set_epi32(w_, h_, w_, h_), least = _mm_set1_epi32(INT32_MIN),
                  minus_one = _mm_set1_epi32(-1);
    __m128i not_low = _mm_setzero_si128(), not_high = _mm_setzero_si128(), special = not_low;
    for (; j + 1 <= last; j += 2) {
      const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yx + 2 * j));
      not_low = _mm_or_si128(not_low, _mm_cmpgt_epi32(cur, minus_one));
      not_high = _mm_or_si128(not_high, _mm_cmpgt_epi32(limit, cur));
      special = _mm_or_si128(special, _mm_cmpeq_epi32(cur, least));
    }
    const int low = _mm_movemask_ps(_mm_castsi128_ps(not_low));  // lanes y, x, y, x
    const int high = _mm_movemask_ps(_mm_castsi128_ps(not_high));
    in_x = ((low & 0xA) != 0 ? 1u : 0u) | ((high & 0xA) != 0 ? 2u : 0u);
    in_y = ((low & 0x5) != 0 ? 1u : 0u) | ((high & 0x5) != 0 ? 2u : 0u);
    exact = _mm_movemask_epi8(special) == 0;
#endif
    for (; j <= last; ++j) {
      const std::int32_t y = yx[2 * j], x = yx[2 * j + 1];
      in_x |= (x >= 0 ? 1u : 0u) | (x < w_ ? 2u : 0u);
      in_y |= (y >= 0 ? 1u : 0u) | (y < h_ ? 2u : 0u);
      exact = exact && x != INT32_MIN && y != INT32_MIN;
    }
    return exact && (in_x != 3 || in_y != 3);
  }

  void paint_batch(const std::uint8_t* p, std::size_t n, Pen& pen) const {
    std::int32_t yx[2 * (BATCH + 1)];
    project(p, n, yx);
    std::size_t k = 0;
    if (!pen.have_prev) {
      step(pen, yx[3], yx[2], p);
      k = 1;
    }
    if (pen.have_prev && k < n) {
      yx[2 * k] = pen.y;
      yx[2 * k + 1] = pen.x;
      // Deep in a zoom: the whole batch off the screen on one side draws nothing.
      if (all_beyond_one_edge(yx, k, n)) {
        pen = Pen{true, false, yx[2 * n + 1], yx[2 * n]};
        return;
      }
      // The whole view: every step at most one pixel, on the screen. The walk then just
      // puts every point (and the previous one, unless it is in already).
      if (all_short_steps(yx, k, n)) {
        // Locals: the mask's byte stores could alias the members and force reloads.
        std::uint8_t* const mask = mask_;
        const auto w = static_cast<std::size_t>(w_);
        if (!pen.prev_plotted) put(pen.x, pen.y);
        for (std::size_t j = k + 1; j <= n; ++j) {
          mask[static_cast<std::size_t>(yx[2 * j]) * w + static_cast<std::size_t>(yx[2 * j + 1])] =
              1;
        }
        pen = Pen{true, true, yx[2 * n + 1], yx[2 * n]};
        return;
      }
    }
    for (; k < n; ++k) step(pen, yx[2 * (k + 1) + 1], yx[2 * (k + 1)], p + k * POINT_BYTES);
  }

  // One point of the walk (its bytes at p): the line from the previous point, if any.
  void step(Pen& pen, std::int32_t x, std::int32_t y, const std::uint8_t* p) const {
    if ((x == INT32_MIN || y == INT32_MIN) &&
        !frame_pixel(frame_, load_f32le(p + POINT_LAT), load_f32le(p + POINT_LON), x, y)) {
      pen.have_prev = false;
      return;
    }
    if (pen.have_prev) {
      const std::int64_t dx = std::int64_t{x} - pen.x, dy = std::int64_t{y} - pen.y;
      if (static_cast<std::uint64_t>(dx + 1) <= 2 && static_cast<std::uint64_t>(dy + 1) <= 2) {
        // A step of at most one pixel puts its two ends.
        if (!pen.prev_plotted) put(pen.x, pen.y);
        put(x, y);
      } else {
        line(x, y, pen.x, pen.y);
      }
    }
    pen = Pen{true, pen.have_prev, x, y};
  }

  void put(std::int32_t x, std::int32_t y) const {
    if (static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(w_) &&
        static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(h_)) {
      mask_[static_cast<std::size_t>(y) * static_cast<std::uint32_t>(w_) +
            static_cast<std::uint32_t>(x)] = 1;
    }
  }

  void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const {
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= w_ && x2 >= w_) ||
        (y1 >= h_ && y2 >= h_)) {
      return;
    }
    std::uint8_t* mask = mask_;
    const int w = w_;
    walk_line(x1, y1, x2, y2, w_, h_,
              [mask, w](int x, int y) { mask[static_cast<std::size_t>(y) * w + x] = 1; });
  }

  const double B0_, B1_, A0_, A1_;
  const MapFrame frame_;
  const int w_, h_;
  std::uint8_t* const mask_;
};

// The sequential walk's state carried from block to block: each block is parsed after
// the one before it, with the bytes of a record head or point that the block boundary
// cut carried over, and the checks that find a damaged file.
class BlockParser {
 public:
  BlockParser(const DatasetReader& in, std::size_t block_size)
      : in_(in),
        blocks_(in.size() <= 0 ? 0 : (in.size() - 1) / static_cast<std::int64_t>(block_size) + 1) {
    if (in.size() < static_cast<std::int64_t>(COUNT_BYTES)) bad_record_ = 0;
  }

  std::int64_t blocks() const { return blocks_; }
  bool finished() const { return done() || damaged(); }
  bool damaged() const { return bad_record_ >= 0; }

  // Lists the runs of block k, whose got bytes lie at block.bytes + FRONT. The carried
  // bytes go in front of them, so that a cut record head or point reads whole. A block
  // read short (the file shrank) is the end of the file.
  void parse(Block& block, std::int64_t k, std::size_t got, bool short_read) {
    last_ = k + 1 >= blocks_ || short_read;
    block.runs.clear();
    if (finished()) return;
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
        left_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        joined_ = false;
        // A record that runs past the end of the file is found before it is read.
        if (offset_ + static_cast<std::int64_t>(pos + left_ * POINT_BYTES) > in_.size()) {
          bad_record_ = record_;
          return;
        }
        continue;
      }
      const std::size_t whole = std::min(left_, (size - pos) / POINT_BYTES);
      if (whole == 0) break;
      block.runs.push_back(Run{static_cast<std::size_t>(b - block.bytes.get()) + pos, whole,
                               joined_, prev_lat_, prev_lon_});
      pos += whole * POINT_BYTES;
      left_ -= whole;
      prev_lat_ = load_f32le(b + pos - POINT_BYTES + POINT_LAT);
      prev_lon_ = load_f32le(b + pos - POINT_BYTES + POINT_LON);
      joined_ = true;
    }
    keep_tail(b, size, pos);
  }

  // Ends the program with the message for the damage found.
  [[noreturn]] void report() const {
    if (bad_record_ == 0) {
      in_.damaged("Point file '%s' is damaged: it holds no segment count.\n\n", in_.name().c_str());
    }
    in_.damaged("Point file '%s' is damaged: segment %d of %d runs past the end of the file.\n\n",
                in_.name().c_str(), bad_record_, count_);
  }

  static constexpr std::size_t FRONT = RECORD_HEAD_BYTES;  // room for carried bytes

 private:
  bool done() const { return started_ && record_ == count_ && left_ == 0; }

  void keep_tail(const std::uint8_t* b, std::size_t size, std::size_t pos) {
    offset_ += static_cast<std::int64_t>(pos);
    carried_ = done() ? 0 : size - pos;
    std::memcpy(carry_, b + pos, carried_);
    // The last block read and the walk not at its end: the file stops short.
    if (!done() && last_) bad_record_ = !started_ ? 0 : left_ == 0 ? record_ + 1 : record_;
  }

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

// One thread for every few megabytes, as many as the machine has cores up to a few: a
// thread costs its start and a mask to merge.
int thread_count(const DatasetReader& in, const MapRasterOptions& options) {
  if (options.workers >= 0) return options.workers + 1;
  const std::int64_t by_size = in.size() / BYTES_PER_THREAD;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp<std::int64_t>(by_size, 1, std::clamp(cores, 1, MAX_THREADS)));
}

// The blocks in flight and the threads' common state. A thread reads a block into a free
// buffer, then parses, in file order, every block whose bytes are in (the parse is
// cheap, so it is done under the lock), and paints any parsed block; it waits only when
// there is nothing of either kind to do.
class Pipeline {
 public:
  Pipeline(const DatasetReader& in, std::size_t block_size, std::vector<Block>& blocks)
      : size_(in.size()), block_size_(block_size), parser_(in, block_size), slots_(blocks.size()) {
    for (std::size_t i = 0; i < blocks.size(); ++i) slots_[i].block = &blocks[i];
  }

  // One thread's share, drawing into its own painter's mask.
  void run(const std::string& name, const MaskPainter& painter) {
    DatasetReader in;
    // Opened once per thread: the readers seek and read side by side.
    const bool opened = in.open(name, DatasetReader::Mode::graphics);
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
        std::size_t got = 0;
        if (opened && in.seek(at))
          got = in.read_into(s->block->bytes.get() + BlockParser::FRONT, want);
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
    Block* block = nullptr;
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

// Buffers and masks kept from one drawing to the next: the same few megabytes every
// time, and no fresh pages to fault in on every redraw.
struct RasterMemory {
  std::size_t block_size = 0;
  std::vector<Block> blocks;
  std::vector<std::vector<std::uint8_t>> masks;

  void fit(int threads, std::size_t size, std::size_t pixels) {
    if (size != block_size) blocks.clear();
    block_size = size;
    while (blocks.size() < static_cast<std::size_t>(2 * threads)) {
      blocks.emplace_back();
      blocks.back().bytes = std::make_unique<std::uint8_t[]>(BlockParser::FRONT + size);
    }
    blocks.resize(static_cast<std::size_t>(2 * threads));
    masks.resize(static_cast<std::size_t>(threads - 1));
    for (std::vector<std::uint8_t>& m : masks) m.resize(pixels);
  }
};

}  // namespace

void raster_point_file(const DatasetReader& in, const MapFrame& frame, int width, int height,
                       std::vector<std::uint8_t>& mask, const MapRasterOptions& options) {
  static RasterMemory memory;
  const std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0);
  mask.assign(pixels, 0);
  const int threads = thread_count(in, options);
  memory.fit(threads, options.block_size, pixels);
  Pipeline pipeline(in, options.block_size, memory.blocks);
  std::vector<std::thread> workers;
  for (int t = 0; t + 1 < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<std::uint8_t>& m = memory.masks[t];
      std::fill(m.begin(), m.end(), std::uint8_t{0});
      pipeline.run(in.name(), MaskPainter(frame, width, height, m.data()));
    });
  }
  pipeline.run(in.name(), MaskPainter(frame, width, height, mask.data()));
  for (std::thread& t : workers) t.join();
  if (pipeline.parser().damaged()) pipeline.parser().report();
  for (int t = 0; t + 1 < threads; ++t) {
    const std::uint8_t* m = memory.masks[t].data();
    for (std::size_t p = 0; p < pixels; ++p) mask[p] |= m[p];
  }
}
