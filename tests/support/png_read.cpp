/*
 * Decodes a palette PNG with libpng, row by row into one block of indices.
 */
#include "tests/support/png_read.h"

#include <png.h>

#include <cstdio>

IndexedImage read_indexed_png(const std::string& path) {
  IndexedImage img;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return img;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so one branch frees everything for a
  // failed set-up and for a broken file alike. It returns a new image because img may already be
  // partly filled.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(f);
    return IndexedImage{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return img;
  }
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  for (int i = 0; i < count; ++i)
    img.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y) {
    png_read_row(png, img.pixels.data() + static_cast<std::size_t>(y) * img.width, nullptr);
  }
  // Reads the chunks after the pixels too, so that a tIME chunk placed there is found.
  png_read_end(png, info);
  png_timep t = nullptr;
  img.has_time_chunk = png_get_tIME(png, info, &t) != 0;
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return img;
}
