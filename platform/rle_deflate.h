// The zlib stream of a PNG's image data, made without zlib: the same bytes zlib's deflate
// gives at level 1 with the run-length strategy, a 32 KB window and memory level 8, fed
// the data in any pieces. That compressor copies a byte or repeats the previous one, and
// closes a block every 16,383 symbols, so its output follows from the data alone; the one
// choice that also depends on how its window slid (a block kept raw when coding does not
// pay) is left to zlib itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The whole zlib stream (header, blocks, Adler-32) of height rows of width bytes, each
// after a filter byte 0, or nothing when some block would be stored raw, or the data is
// small enough that a PNG writer shrinks zlib's window.
std::optional<std::vector<std::uint8_t>> rle_deflate_rows(const std::uint8_t* pixels,
                                                          std::size_t width, std::size_t height);

// Below this many bytes a PNG writer narrows the window, which changes the stream's header.
constexpr std::size_t RLE_DEFLATE_SMALLEST = 16385;

}  // namespace platform
