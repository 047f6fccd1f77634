// Little-endian fields of the dataset files, decoded the same on any host.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint32_t load_u32le(const std::uint8_t* p) {
  std::uint32_t v;
  // Copying the bytes lets p have any alignment.
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) {
    // On a big-endian host the bytes 01 02 03 04 load as 0x01020304 and become 0x04030201.
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
  return v;
}

inline std::int16_t load_i16le(const std::uint8_t* p) {
  // Passing through 16 unsigned bits restores the sign: FF FF gives -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

inline std::int32_t load_i32le(const std::uint8_t* p) {
  return static_cast<std::int32_t>(load_u32le(p));
}

inline float load_f32le(const std::uint8_t* p) { return std::bit_cast<float>(load_u32le(p)); }
