// Screen snapshots. A graphics screen is written as an indexed-colour PNG whose pixel
// values are the colour indices and whose palette is the DAC. The text screen is written
// as a PNG of its cells (name ending in .png: each cell an 8x16 box, the character shown
// as a block in the foreground colour on the background colour, 16 CGA colours), or else
// as a UTF-8 file of the 25 rows of characters followed by 25 rows of attribute bytes,
// two hex digits a cell.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr int CELL_WIDTH = 8;    // pixels of a text cell in a text-screen PNG
constexpr int CELL_HEIGHT = 16;  // pixels

// False with error set when the file cannot be written, or when a graphics screen is
// asked for under a .txt name (a text dump has nothing to show of pixels).
bool write_snapshot(const std::string& path, std::string& error);
std::string text_snapshot();  // the text form of the text screen
// A picture of 32-bit pixels (0xAARRGGBB, alpha ignored) of at most 256 colours as an
// indexed PNG; false when it has more or the file cannot be written.
bool write_picture_png(const std::string& path, const std::uint32_t* argb, int width, int height);
bool write_text_file(const std::string& path, const std::string& text);

}  // namespace platform
