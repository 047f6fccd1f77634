// The byte layout of the three files of a contour dataset, and their little-endian fields
// decoded and encoded the same on any host. Every reader and writer of the files takes
// sizes and offsets from here.
//
//   NAME.hdr  int16 N, then per segment a 20-byte entry: int32 offset of the segment's
//             record in NAME.bin, float lon_lo, lon_hi, lat_lo, lat_hi (degrees)
//   NAME.atr  per segment an int32 Z
//   NAME.bin  int16 N, then per segment a record of 18 + 8n bytes: int16 n, a 16-byte
//             box (not interpreted), n points of float lat, lon (degrees)
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The segment count at the start of the header and point files.
constexpr std::size_t COUNT_BYTES = 2;

// A header entry.
constexpr std::size_t HEADER_ENTRY_BYTES = 20;
constexpr std::size_t ENTRY_OFFSET = 0;  // int32
constexpr std::size_t ENTRY_LON_LO = 4;  // floats
constexpr std::size_t ENTRY_LON_HI = 8;
constexpr std::size_t ENTRY_LAT_LO = 12;
constexpr std::size_t ENTRY_LAT_HI = 16;

// An attribute value.
constexpr std::size_t ATTRIBUTE_BYTES = 4;

// A point record: its head, then its points.
constexpr std::size_t RECORD_HEAD_BYTES = 18;
constexpr std::size_t RECORD_COUNT = 0;  // int16
constexpr std::size_t RECORD_BOX = 2;    // four floats
constexpr std::size_t POINT_BYTES = 8;
constexpr std::size_t POINT_LAT = 0;  // floats
constexpr std::size_t POINT_LON = 4;

// Bytes of a point record with n points (none for a count below zero).
constexpr std::int64_t record_size(std::int64_t n) {
  return static_cast<std::int64_t>(RECORD_HEAD_BYTES) +
         static_cast<std::int64_t>(POINT_BYTES) * (n > 0 ? n : 0);
}

// v with its bytes in file order: swapped on a big-endian host.
constexpr std::uint32_t to_little_endian(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
  return v;
}

inline std::uint32_t load_u32le(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return to_little_endian(v);
}

inline std::int16_t load_i16le(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

inline std::int32_t load_i32le(const std::uint8_t* p) {
  return static_cast<std::int32_t>(load_u32le(p));
}

inline float load_f32le(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    float v;  // a plain copy, which the compiler can vectorise
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return std::bit_cast<float>(load_u32le(p));
  }
}

inline void store_u32le(std::uint8_t* p, std::uint32_t v) {
  v = to_little_endian(v);
  std::memcpy(p, &v, 4);
}

inline void store_i16le(std::uint8_t* p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

inline void store_i32le(std::uint8_t* p, std::int32_t v) {
  store_u32le(p, static_cast<std::uint32_t>(v));
}

inline void store_f32le(std::uint8_t* p, float v) {
  store_u32le(p, std::bit_cast<std::uint32_t>(v));
}

// A header entry's fields.
struct SegmentHeader {
  std::int32_t offset;                   // byte offset of the segment's record in the point file
  float lon_lo, lon_hi, lat_lo, lat_hi;  // degrees
};

inline SegmentHeader load_header_entry(const std::uint8_t* p) {
  return {load_i32le(p + ENTRY_OFFSET), load_f32le(p + ENTRY_LON_LO), load_f32le(p + ENTRY_LON_HI),
          load_f32le(p + ENTRY_LAT_LO), load_f32le(p + ENTRY_LAT_HI)};
}

inline void store_header_entry(std::uint8_t* p, const SegmentHeader& h) {
  store_i32le(p + ENTRY_OFFSET, h.offset);
  store_f32le(p + ENTRY_LON_LO, h.lon_lo);
  store_f32le(p + ENTRY_LON_HI, h.lon_hi);
  store_f32le(p + ENTRY_LAT_LO, h.lat_lo);
  store_f32le(p + ENTRY_LAT_HI, h.lat_hi);
}

// A record head: its point count and the box stored with it (lon lo, hi, lat lo, hi as
// the writers put it; no reader interprets it).
inline void store_record_head(std::uint8_t* p, std::int16_t n, const float box[4]) {
  store_i16le(p + RECORD_COUNT, n);
  for (int i = 0; i < 4; ++i) store_f32le(p + RECORD_BOX + 4 * i, box[i]);
}

inline void store_point(std::uint8_t* p, float lat, float lon) {
  store_f32le(p + POINT_LAT, lat);
  store_f32le(p + POINT_LON, lon);
}
