/*
 * Turns the current screen, or a caller's 32-bit picture, into a file. write_snapshot looks at the
 * screen mode first and the name's ending second: graphics goes out as colour indices with the DAC
 * as palette, text as a drawn PNG or as a dump of characters and attributes. The PNG writers
 * prepare one byte a pixel and a palette, then leave the encoding to write_indexed_png. The screen
 * is read from the shared screen() state at the moment of the call.
 */
#include "platform/snapshot.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "platform/indexed_png.h"
#include "platform/screen_state.h"
#include "host/text_encoding.h"

namespace platform {

namespace {

using Palette = std::vector<PaletteEntry>;

// The 16 colours of a CGA text attribute, in attribute order.
constexpr std::uint8_t CGA[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Case is ignored, so SHOT.PNG counts as .png. The length test must come first: with a shorter
// path the pointer would start before the string.
bool ends_with(const std::string& path, const char* suffix) {
  const std::size_t n = std::char_traits<char>::length(suffix);
  return path.size() >= n && ::strcasecmp(path.c_str() + path.size() - n, suffix) == 0;
}

bool write_graphics_png(const std::string& path) {
  const ScreenState& s = screen();
  Palette palette(256);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) palette[i][c] = dac_to_8bit(s.dac[i][c]);
  }
  // The framebuffer bytes are the palette indices already, so only the DAC needs converting.
  return write_indexed_png(path, s.width, s.height, s.fb.data(), palette);
}

}  // namespace

bool write_picture_png(const std::string& path, const std::uint32_t* argb, int width, int height) {
  Palette palette;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < px.size(); ++i) {
    // Alpha is dropped before the search, so pixels that differ only in alpha share an entry:
    // 0xFF102030 becomes {0x10, 0x20, 0x30}.
    const std::array<std::uint8_t, 3> c{static_cast<std::uint8_t>(argb[i] >> 16),
                                        static_cast<std::uint8_t>(argb[i] >> 8),
                                        static_cast<std::uint8_t>(argb[i])};
    auto at = std::find(palette.begin(), palette.end(), c);
    if (at == palette.end()) {
      // An index has to fit in a byte, so the 257th distinct colour fails here, before a file is
      // written.
      if (palette.size() == 256) return false;
      at = palette.insert(palette.end(), c);
    }
    px[i] = static_cast<std::uint8_t>(at - palette.begin());
  }
  return write_indexed_png(path, width, height, px.data(), palette);
}

namespace {

// Blank characters show only their background; a full block fills its cell.
bool blank(std::uint8_t ch) {
  return ch == 0 || ch == ' ' || ch == 0xFF;
}

bool write_text_png(const std::string& path) {
  constexpr int W = TEXT_COLS * CELL_WIDTH, H = TEXT_ROWS * CELL_HEIGHT;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(W) * H);
  const ScreenState& s = screen();
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int col = 0; col < TEXT_COLS; ++col) {
      const TextCell cell = s.text[row][col];
      // The whole high nibble is background, so bit 7 means a bright background: 0x1E is yellow
      // (14) on blue (1).
      const std::uint8_t fg = cell.attr & 0x0F, bg = cell.attr >> 4;
      for (int y = 0; y < CELL_HEIGHT; ++y) {
        for (int x = 0; x < CELL_WIDTH; ++x) {
          // The block is 6 x 10 pixels, which leaves a border of background so that neighbouring
          // characters stay apart.
          const bool ink =
              cell.ch == 0xDB || (!blank(cell.ch) && x >= 1 && x <= 6 && y >= 3 && y <= 12);
          px[static_cast<std::size_t>(row * CELL_HEIGHT + y) * W + col * CELL_WIDTH + x] =
              ink ? fg : bg;
        }
      }
    }
  }
  Palette palette(16);
  for (int i = 0; i < 16; ++i) palette[i] = {CGA[i][0], CGA[i][1], CGA[i][2]};
  return write_indexed_png(path, W, H, px.data(), palette);
}

}  // namespace

bool write_text_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed even after a short write, and the result of closing counts too, since
  // buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

std::string text_snapshot() {
  const ScreenState& s = screen();
  std::string out;
  for (const auto& row : s.text) {
    for (const TextCell& cell : row) host::append_utf8(out, host::cp437_to_unicode(cell.ch));
    out += '\n';
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (const auto& row : s.text) {
    for (const TextCell& cell : row) {
      out += HEX[cell.attr >> 4];
      out += HEX[cell.attr & 15];
    }
    out += '\n';
  }
  return out;
}

bool write_snapshot(const std::string& path, std::string& error) {
  bool ok = false;
  if (screen().graphics()) {
    // Only .txt is refused; a graphics screen under another ending still gets PNG data.
    if (ends_with(path, ".txt")) {
      error = "cannot write '" + path + "': a graphics screen is written as a .png";
      return false;
    }
    ok = write_graphics_png(path);
  } else {
    ok = ends_with(path, ".png") ? write_text_png(path) : write_text_file(path, text_snapshot());
  }
  if (!ok) error = "cannot write '" + path + "'";
  return ok;
}

}  // namespace platform
