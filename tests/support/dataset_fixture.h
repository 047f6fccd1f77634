// Small contour datasets written by the tests themselves: the three files from a list of
// segments, with the header's boxes and offsets computed, and ways to damage them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

struct FixtureSegment {
  std::int32_t z = 0;
  std::vector<std::pair<float, float>> points;  // (lat, lon), degrees
};

// What to write differently from a sound dataset.
struct FixtureDamage {
  std::optional<std::int16_t> hdr_count{}, bin_count{};  // N written instead of the true count
  std::optional<std::size_t> hdr_size{}, atr_size{}, bin_size{};  // files cut to this many bytes
  std::map<int, std::int32_t> offsets{};                          // header offset of segment i
  std::map<int, std::int16_t> point_counts{};                     // n of segment i's point record
  std::map<int, std::array<float, 4>> boxes{};  // header box of segment i: lon lo, hi, lat lo, hi
  bool no_hdr = false, no_atr = false, no_bin = false;  // file not written
};

// Writes base.hdr, base.atr and base.bin. Each header box is its segment's own extent
// (longitudes first); a segment without points gets the box 0, 0, 0, 0. The point
// records carry the same box.
void write_dataset(const std::string& base, const std::vector<FixtureSegment>& segments,
                   const FixtureDamage& damage = {});

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::string& path);
// Every entry of a folder by name, with its bytes (a folder's none), so a test sees a
// staging folder left behind as well as a changed file.
using FolderFiles = std::map<std::string, std::vector<std::uint8_t>>;
FolderFiles folder_files(const std::string& dir);
// Little-endian int32 values, one after another (an attribute file).
std::vector<std::uint8_t> int32_bytes(const std::vector<std::int32_t>& values);
