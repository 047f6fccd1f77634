// Indexed-colour PNG files, byte for byte as libpng writes them with the settings below
// (8 bits a pixel, no filter, zlib level 1 with run-length matching, 8 KB IDAT chunks, no
// time chunk), so equal screens give equal files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

using PaletteEntry = std::array<std::uint8_t, 3>;

// Writes width x height pixels (row after row, one palette index a byte); false when the
// file cannot be written.
bool write_indexed_png(const std::string& path, int width, int height, const std::uint8_t* pixels,
                       std::span<const PaletteEntry> palette);

// The same through libpng and zlib themselves: the writer for data the encoder above
// leaves to zlib, and the reference its bytes are held to.
bool write_indexed_png_libpng(const std::string& path, int width, int height,
                              const std::uint8_t* pixels, std::span<const PaletteEntry> palette);

}  // namespace platform
