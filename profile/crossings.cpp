// One scan serves both lines; the line type picks the compared coordinate, the returned
// one and the written form of the interpolation. Every comparison is exact on the float
// values: a vertex on the line is a crossing by itself, and the strict edge test keeps
// the edges at either side of it from counting it again. Interpolated positions come
// from crossing_position.h.
//
// The header and attribute files are read in step through buffers; the point file is
// read only at the offsets of segments whose header box reaches the line, in large
// reads of whole points.
#include "profile/crossings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "graphics/video.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "profile/crossing_position.h"

namespace {

enum class Line { latitude, longitude };

constexpr int KEY_ESCAPE = 27;
constexpr std::size_t HEADER_ENTRY_BYTES = 20;  // offset and four box floats
constexpr std::size_t RECORD_HEAD_BYTES = 18;   // point count and the unused box
constexpr std::size_t POINT_BYTES = 8;          // latitude, longitude
constexpr std::size_t POINTS_PER_READ = 8192;

std::int16_t le_i16(const unsigned char* p) {
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t le_i32(const unsigned char* p) {
  return static_cast<std::int32_t>(le_u32(p));
}
float le_f32(const unsigned char* p) {
  return std::bit_cast<float>(le_u32(p));
}

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

File open_dataset_file(const std::string& name) {
  std::FILE* f = platform::open_read(name);
  if (f == nullptr) fail_in_text_mode("could not open '%s'\n", name.c_str());
  return File(f);
}

// Sequential reads of small records through one buffer.
class RecordStream {
 public:
  explicit RecordStream(std::FILE* f) : file_(f) {}

  // The next n bytes (n at most the buffer's size), or nullptr when the file ends first.
  const unsigned char* take(std::size_t n) {
    if (end_ - begin_ < n) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      end_ += std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
      if (end_ < n) return nullptr;
    }
    const unsigned char* p = buffer_.data() + begin_;
    begin_ += n;
    return p;
  }

 private:
  std::FILE* file_;
  std::array<unsigned char, 32768> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Cancels on Escape; any other key, an extended one as both of its codes, is dropped.
bool escape_pressed() {
  if (!platform::key_waiting()) return false;
  const int key = platform::read_key();
  if (key == 0) {
    platform::read_key();
    return false;
  }
  return key == KEY_ESCAPE;
}

template <Line L>
struct LineAxis;

template <>
struct LineAxis<Line::latitude> {
  static constexpr std::size_t compared = 0;  // byte of the latitude in a point
  static constexpr std::size_t returned = 4;  // byte of the longitude
  static bool box_reaches(const unsigned char* entry, float x) {
    return le_f32(entry + 12) <= x && x <= le_f32(entry + 16);
  }
  static float interpolate(float pa, float pb, float a, float b, float x) {
    return lat_line_position(pa, pb, a, b, x);
  }
};

template <>
struct LineAxis<Line::longitude> {
  static constexpr std::size_t compared = 4;
  static constexpr std::size_t returned = 0;
  static bool box_reaches(const unsigned char* entry, float x) {
    return le_f32(entry + 4) <= x && x <= le_f32(entry + 8);
  }
  static float interpolate(float pa, float pb, float a, float b, float x) {
    return lon_line_position(pa, pb, a, b, x);
  }
};

// The crossings found so far. There is room for each add: every add checks the room it
// leaves, and a record's scan checks it before its first point.
class HitList {
 public:
  HitList(float* pos, float* z, std::int16_t cap) : pos_(pos), z_(z), cap_(cap) {}

  void add(float position, float z) {
    pos_[hits_] = position;
    z_[hits_] = z;
    ++hits_;
    check_room();
  }
  void check_room() const {
    if (hits_ >= cap_) too_many();
  }
  std::int16_t count() const { return hits_; }

 private:
  [[noreturn]] static void too_many() { fail_in_text_mode("Too many hits\n"); }

  float* pos_;
  float* z_;
  std::int16_t cap_;
  std::int16_t hits_ = 0;
};

// Reads the record at offset and adds its crossings. False at a failed seek or short read
// (the crossings of its whole points are kept).
template <Line L>
bool scan_record(std::FILE* bin, std::int32_t offset, float x, float z, HitList& hits) {
  using Axis = LineAxis<L>;
  std::array<unsigned char, RECORD_HEAD_BYTES> head;
  if (offset < 0 || std::fseek(bin, offset, SEEK_SET) != 0) return false;
  if (std::fread(head.data(), 1, head.size(), bin) != head.size()) return false;
  const int count = le_i16(head.data());

  std::array<unsigned char, POINTS_PER_READ * POINT_BYTES> points;
  // The room check after every point only fails after a crossing, or at the first point
  // when there was no room to begin with.
  if (count > 0) hits.check_room();
  // No previous point before the first: NaN fails both edge tests.
  float pa = std::numeric_limits<float>::quiet_NaN();
  float pb = 0.0f;
  for (int k = 0; k < count;) {
    const std::size_t want = std::min<std::size_t>(count - k, POINTS_PER_READ);
    const std::size_t got = std::fread(points.data(), POINT_BYTES, want, bin);
    for (std::size_t i = 0; i < got; ++i) {
      const unsigned char* p = points.data() + i * POINT_BYTES;
      const float a = le_f32(p + Axis::compared);
      const float b = le_f32(p + Axis::returned);
      if (a == x) [[unlikely]] {
        hits.add(b, z);
      } else if ((pa < x && x < a) || (a < x && x < pa)) [[unlikely]] {
        hits.add(Axis::interpolate(pa, pb, a, b, x), z);
      }
      pa = a;
      pb = b;
    }
    if (got < want) return false;
    k += static_cast<int>(got);
  }
  return true;
}

template <Line L>
std::int16_t find_crossings(const std::string& base, float x, float* pos, float* z,
                            std::int16_t cap) {
  const File bin = open_dataset_file(base + ".bin");
  const File hdr = open_dataset_file(base + ".hdr");
  const File atr = open_dataset_file(base + ".atr");
  RecordStream headers(hdr.get());
  RecordStream values(atr.get());
  HitList hits(pos, z, cap);

  // The header file's count is read past; the point file's decides.
  std::array<unsigned char, 2> count_bytes;
  if (headers.take(2) == nullptr) return 0;
  if (std::fread(count_bytes.data(), 1, 2, bin.get()) != 2) return 0;
  const int segments = le_i16(count_bytes.data());

  for (int j = 0; j < segments; ++j) {
    if (escape_pressed()) return SCAN_CANCELLED;
    const unsigned char* entry = headers.take(HEADER_ENTRY_BYTES);
    const unsigned char* value = values.take(4);
    if (entry == nullptr || value == nullptr) break;
    if (!LineAxis<L>::box_reaches(entry, x)) continue;
    const float segment_z = static_cast<float>(le_i32(value));
    if (!scan_record<L>(bin.get(), le_i32(entry), x, segment_z, hits)) break;
  }
  return hits.count();
}

}  // namespace

std::int16_t find_lat_crossings(const std::string& base, float x, float* pos, float* z,
                                std::int16_t cap) {
  return find_crossings<Line::latitude>(base, x, pos, z, cap);
}

std::int16_t find_lon_crossings(const std::string& base, float x, float* pos, float* z,
                                std::int16_t cap) {
  return find_crossings<Line::longitude>(base, x, pos, z, cap);
}
