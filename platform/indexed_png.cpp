#include "platform/indexed_png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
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

// A snapshot appears whole or not at all: it is written to a new file beside its name and
// renamed over it, so a write that fails, or a run killed midway, leaves the old file as it
// was and nothing else behind. A name that is no plain file (a device, a pipe, a link) is
// written through as named.
bool write_replacing(const std::string& path, const std::function<bool(std::FILE*)>& fill) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fill(f);
    return std::fclose(f) == 0 && ok;
  }
  const std::filesystem::path name(path);
  const std::string beside =
      (name.has_parent_path() ? name.parent_path().string() + "/" : std::string()) + "." +
      name.filename().string() + "." + std::to_string(::getpid()) + ".";
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = beside + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  bool ok = fill(f);
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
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
  return write_replacing(path, [&out](std::FILE* f) {
    return std::fwrite(out.data(), 1, out.size(), f) == out.size();
  });
}

bool write_indexed_png_libpng(const std::string& path, int width, int height,
                              const std::uint8_t* pixels, std::span<const PaletteEntry> palette) {
  return write_replacing(path, [&](std::FILE* f) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, info ? &info : nullptr);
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
    return true;
  });
}

}  // namespace platform
