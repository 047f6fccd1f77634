#include "platform/indexed_png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/rle_deflate.h"

namespace platform {

namespace {

// libpng's output buffer: each full buffer of the zlib stream is one IDAT chunk.
constexpr std::size_t IDAT_BYTES = 8192;
constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
               std::size_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  put_u32(out, static_cast<std::uint32_t>(
                   crc32(0, out.data() + at, static_cast<uInt>(out.size() - at))));
}

// Into an existing file in place, then cut to length: truncating a file to nothing and
// filling it again makes ext4 push its blocks to disk at close (its guard for files
// replaced that way), a few milliseconds a snapshot. A write that fails leaves only
// what was written, as truncation would.
bool write_whole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == bytes.size();
  if (regular && ::ftruncate(fd, static_cast<off_t>(done)) != 0) ok = false;
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool write_indexed_png(const std::string& path, int width, int height, const std::uint8_t* pixels,
                       std::span<const PaletteEntry> palette) {
  if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256) {
    return write_indexed_png_libpng(path, width, height, pixels, palette);
  }
  const auto stream =
      rle_deflate_rows(pixels, static_cast<std::size_t>(width), static_cast<std::size_t>(height));
  if (!stream) return write_indexed_png_libpng(path, width, height, pixels, palette);

  std::vector<std::uint8_t> out(std::begin(SIGNATURE), std::end(SIGNATURE));
  out.reserve(stream->size() + stream->size() / IDAT_BYTES * 12 + 3 * palette.size() + 128);
  std::vector<std::uint8_t> header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, PNG_COLOR_TYPE_PALETTE, 0, 0, 0});
  put_chunk(out, "IHDR", header.data(), header.size());
  std::vector<std::uint8_t> colours;
  for (const PaletteEntry& c : palette) colours.insert(colours.end(), c.begin(), c.end());
  put_chunk(out, "PLTE", colours.data(), colours.size());
  for (std::size_t at = 0; at < stream->size(); at += IDAT_BYTES) {
    put_chunk(out, "IDAT", stream->data() + at, std::min(IDAT_BYTES, stream->size() - at));
  }
  put_chunk(out, "IEND", nullptr, 0);
  return write_whole(path, out);
}

bool write_indexed_png_libpng(const std::string& path, int width, int height,
                              const std::uint8_t* pixels, std::span<const PaletteEntry> palette) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
  }
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<std::size_t>(y) * width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace platform
