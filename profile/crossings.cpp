// One scan serves both lines; the line type picks the compared coordinate, the returned
// one and the written form of the interpolation. Every comparison is exact on the float
// values: a vertex on the line is a crossing by itself, and the strict edge test keeps
// the edges at either side of it from counting it again. Interpolated positions come
// from crossing_position.h.
//
// The three files are read through the dataset readers' buffers: the header and
// attribute files in step, the point file only at the offsets of segments whose header
// box reaches the line.
#include "profile/crossings.h"

#include <algorithm>
#include <array>
#include <limits>

#include "dataset/dataset_files.h"
#include "graphics/video.h"
#include "platform/keyboard.h"
#include "host/failure.h"
#include "host/text_encoding.h"
#include "section/crossing_position.h"

namespace {

enum class Line { latitude, longitude };

constexpr std::size_t POINTS_PER_READ = 8192;

[[noreturn]] void cannot_open(const std::string& name) {
  throw host::Failure("could not open '" + host::terminal_safe(name) + "'\n");
}

void open_dataset_file(DatasetReader& in, const std::string& name) {
  if (!in.open(name, DatasetReader::Mode::graphics)) cannot_open(name);
}

// The next n bytes of the file, or nullptr when it ends first.
const std::uint8_t* take(DatasetReader& in, std::size_t n) {
  if (!in.want(n)) return nullptr;
  const std::uint8_t* p = in.data();
  in.consume(n);
  return p;
}

// Cancels on Escape; any other key, an extended one as both of its codes, is dropped.
bool escape_pressed() {
  if (!platform::key_waiting()) return false;
  const int key = platform::read_key();
  if (key == 0) {
    platform::read_key();
    return false;
  }
  return key == platform::CHAR_ESC;
}

template <Line L>
struct LineAxis;

template <>
struct LineAxis<Line::latitude> {
  static constexpr std::size_t compared = POINT_LAT;
  static constexpr std::size_t returned = POINT_LON;
  static bool box_reaches(const SegmentHeader& h, float x) {
    return h.lat_lo <= x && x <= h.lat_hi;
  }
  static float interpolate(float pa, float pb, float a, float b, float x) {
    return lat_line_position(pa, pb, a, b, x);
  }
};

template <>
struct LineAxis<Line::longitude> {
  static constexpr std::size_t compared = POINT_LON;
  static constexpr std::size_t returned = POINT_LAT;
  static bool box_reaches(const SegmentHeader& h, float x) {
    return h.lon_lo <= x && x <= h.lon_hi;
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
  [[noreturn]] static void too_many() { throw host::Failure("Too many hits\n"); }

  float* pos_;
  float* z_;
  std::int16_t cap_;
  std::int16_t hits_ = 0;
};

// Reads the record at the reader's place and adds its crossings. False at a short read
// (the crossings of its whole points are kept). The record is copied straight out of the
// file in large reads, as only the few records whose box reaches the line are read.
template <Line L>
bool scan_record(DatasetReader& bin, float x, float z, HitList& hits) {
  using Axis = LineAxis<L>;
  std::array<std::uint8_t, RECORD_HEAD_BYTES> head;
  if (bin.read_into(head.data(), head.size()) != head.size()) return false;
  const int count = load_i16le(head.data() + RECORD_COUNT);

  std::array<std::uint8_t, POINTS_PER_READ * POINT_BYTES> points;
  // The room check after every point only fails after a crossing, or at the first point
  // when there was no room to begin with.
  if (count > 0) hits.check_room();
  // No previous point before the first: NaN fails both edge tests.
  float pa = std::numeric_limits<float>::quiet_NaN();
  float pb = 0.0f;
  for (int k = 0; k < count;) {
    const std::size_t want = std::min<std::size_t>(count - k, POINTS_PER_READ);
    const std::size_t got = bin.read_into(points.data(), want * POINT_BYTES) / POINT_BYTES;
    const std::uint8_t* p = points.data();
    for (std::size_t i = 0; i < got; ++i, p += POINT_BYTES) {
      const float a = load_f32le(p + Axis::compared);
      const float b = load_f32le(p + Axis::returned);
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
  PointFile points;
  DatasetReader headers;
  AttributeFile values;
  if (!points.open(base, DatasetReader::Mode::graphics)) cannot_open(points.name());
  open_dataset_file(headers, base + ".hdr");
  if (!values.open(base, DatasetReader::Mode::graphics)) cannot_open(values.name());
  HitList hits(pos, z, cap);

  // The header file's count is read past; the point file's decides.
  if (take(headers, COUNT_BYTES) == nullptr) return 0;
  DatasetReader& bin = points.reader();
  std::array<std::uint8_t, COUNT_BYTES> count;
  if (bin.read_into(count.data(), count.size()) != count.size()) return 0;
  const int segments = load_i16le(count.data());

  for (int j = 0; j < segments; ++j) {
    if (escape_pressed()) return SCAN_CANCELLED;
    const std::uint8_t* entry = take(headers, HEADER_ENTRY_BYTES);
    std::int32_t value = 0;
    if (entry == nullptr || !values.next(value)) break;
    const SegmentHeader h = load_header_entry(entry);
    if (!LineAxis<L>::box_reaches(h, x)) continue;
    const float segment_z = static_cast<float>(value);
    points.seek_record(h.offset, j);
    if (!scan_record<L>(bin, x, segment_z, hits)) break;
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
