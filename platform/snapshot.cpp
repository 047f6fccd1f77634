#include "platform/snapshot.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "platform/screen_state.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

bool write_png(const std::string& path) {
  const ScreenState& s = screen();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  // Screens are long runs of one colour: run-length matching at the fastest level packs
  // them to a few tens of kilobytes in a fraction of the default level's time.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].red = dac_to_8bit(s.dac[i][0]);
    colours[i].green = dac_to_8bit(s.dac[i][1]);
    colours[i].blue = dac_to_8bit(s.dac[i][2]);
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < s.height; ++y) {
    png_write_row(png, s.fb.data() + static_cast<std::size_t>(y) * s.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

std::string text_snapshot() {
  const ScreenState& s = screen();
  std::string out;
  for (const auto& row : s.text) {
    for (const TextCell& cell : row) append_utf8(out, cp437_to_unicode(cell.ch));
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

bool write_snapshot(const std::string& path) {
  if (screen().graphics()) return write_png(path);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::string text = text_snapshot();
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace platform
