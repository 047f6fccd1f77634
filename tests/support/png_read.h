// Reads an indexed-colour PNG snapshot back: its colour indices and its palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct IndexedImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;                  // colour indices, row after row
  std::vector<std::array<std::uint8_t, 3>> palette;  // 8-bit R, G, B
  bool has_time_chunk = false;

  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Empty image (width 0) when the file is not a readable 8-bit palette PNG.
IndexedImage read_indexed_png(const std::string& path);
