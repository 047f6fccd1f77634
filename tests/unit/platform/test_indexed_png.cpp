#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/indexed_png.h"
#include "platform/rle_deflate.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// A small deterministic generator, so every run tests the same pictures.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

struct Picture {
  int width, height, colours;
  std::vector<std::uint8_t> pixels;
};

Picture blank(int width, int height, int colours, std::uint8_t fill) {
  return {width, height, colours,
          std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, fill)};
}

// Contour-like lines in colour 7 on background 15.
Picture map_like() {
  Picture p = blank(640, 480, 256, 15);
  Lcg r{7};
  for (int line = 0; line < 4000; ++line) {
    int x = static_cast<int>(r.next() % 640), y = static_cast<int>(r.next() % 480);
    for (int step = 0; step < 60; ++step) {
      p.pixels[static_cast<std::size_t>(y) * 640 + x] = 7;
      x = std::clamp(x + static_cast<int>(r.next() % 3) - 1, 0, 639);
      y = std::clamp(y + static_cast<int>(r.next() % 3) - 1, 0, 479);
    }
  }
  return p;
}

Picture noise(int width, int height, int colours, std::uint32_t seed) {
  Picture p = blank(width, height, colours, 0);
  Lcg r{seed};
  for (auto& v : p.pixels) v = static_cast<std::uint8_t>(r.next() % colours);
  return p;
}

// A first block of 16,383 single bytes, then a last block of bytes whose counts are the
// Fibonacci numbers 1, 1, 2 ... 4181, never two alike in a row: with the end-of-block
// code the optimal code would be 18 bits long, so the lengths are cut to 15.
Picture fibonacci_counts() {
  std::vector<std::uint32_t> left(20, 0);
  std::uint32_t a = 1, b = 2;
  std::uint32_t total = 0;
  for (int v = 2; v < 20; ++v) {
    left[v] = a;
    total += a;
    const std::uint32_t c = a + b;
    a = b;
    b = c;
  }
  constexpr int FIRST = 16382;  // and the row's filter byte
  Picture p = blank(FIRST + static_cast<int>(total), 1, 22, 0);
  for (int i = 0; i < FIRST; ++i) p.pixels[i] = static_cast<std::uint8_t>(20 + i % 2);
  int last = -1;
  for (std::size_t i = FIRST; i < p.pixels.size(); ++i) {
    int pick = -1;
    for (int v = 2; v < 20; ++v) {
      if (v != last && left[v] > 0 && (pick < 0 || left[v] > left[pick])) pick = v;
    }
    --left[pick];
    p.pixels[i] = static_cast<std::uint8_t>(pick);
    last = pick;
  }
  return p;
}

// No byte repeats the one before, and the rows with their filter bytes are exactly two
// full blocks of symbols: the stream ends with an empty last block.
Picture two_full_blocks() {
  Picture p = blank(257, 127, 3, 0);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = 1 + (i % 257) % 2;
  return p;
}

// Text-screen-like: cells of 8x16 in 16 colours with a box in some.
Picture cells() {
  Picture p = blank(640, 400, 16, 1);
  Lcg r{11};
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const auto fg = static_cast<std::uint8_t>(r.next() % 16);
      if (r.next() % 3 == 0) continue;
      for (int y = 3; y <= 12; ++y) {
        for (int x = 1; x <= 6; ++x)
          p.pixels[static_cast<std::size_t>(row * 16 + y) * 640 + col * 8 + x] = fg;
      }
    }
  }
  return p;
}

std::vector<PaletteEntry> palette_of(int colours) {
  std::vector<PaletteEntry> palette(static_cast<std::size_t>(colours));
  for (int i = 0; i < colours; ++i) {
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                  static_cast<std::uint8_t>(i * 7)};
  }
  return palette;
}

struct Case {
  const char* name;
  std::function<Picture()> make;
  bool encoded_here;  // false: the data is left to zlib (raw blocks, or too small)
};

TEST(IndexedPng, EveryFileIsByteForByteWhatLibpngWrites) {
  const Case cases[] = {
      {"contour lines", map_like, true},
      {"one colour 1024x768", [] { return blank(1024, 768, 256, 15); }, true},
      {"four-colour noise (many blocks)", [] { return noise(640, 480, 4, 5); }, true},
      {"sixteen-colour noise", [] { return noise(640, 350, 16, 9); }, true},
      {"lengths cut to 15 bits", fibonacci_counts, true},
      {"two full blocks, empty last block", two_full_blocks, true},
      {"text cells", cells, true},
      {"one row", [] { return noise(20000, 1, 2, 13); }, true},
      {"colour 255: the checksum's largest sums", [] { return blank(1024, 768, 256, 255); }, true},
      {"black: runs go on through the filter bytes", [] { return blank(1024, 768, 256, 0); }, true},
      {"black and white noise, runs across rows", [] { return noise(640, 480, 2, 37); }, true},
      {"rows of one pixel", [] { return noise(1, 20000, 2, 31); }, true},
      {"rows of two pixels", [] { return noise(2, 9000, 3, 41); }, true},
      {"rows of one black pixel", [] { return blank(1, 10000, 1, 0); }, true},
      {"just over the small size", [] { return noise(16384, 1, 3, 17); }, true},
      {"256-colour noise is stored raw", [] { return noise(640, 480, 256, 21); }, false},
      {"small picture", [] { return noise(8, 8, 4, 23); }, false},
      {"at the small size", [] { return noise(16383, 1, 3, 29); }, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = c.make();
    const auto palette = palette_of(p.colours);
    ASSERT_TRUE(
        write_indexed_png(dir.file("ours.png"), p.width, p.height, p.pixels.data(), palette));
    ASSERT_TRUE(write_indexed_png_libpng(dir.file("libpng.png"), p.width, p.height, p.pixels.data(),
                                         palette));
    const std::string ours = file_contents(dir.file("ours.png"));
    const std::string theirs = file_contents(dir.file("libpng.png"));
    ASSERT_FALSE(theirs.empty());
    EXPECT_TRUE(ours == theirs) << "sizes " << ours.size() << " and " << theirs.size();
    EXPECT_EQ(rle_deflate_rows(p.pixels.data(), p.width, p.height).has_value(), c.encoded_here);
  }
}

// A file in the way is replaced whole: a longer one loses its tail, a shorter one grows.
TEST(IndexedPng, AFileAlreadyThereIsReplacedWhole) {
  const Picture p = map_like();
  const auto palette = palette_of(256);
  TempDir dir;
  ASSERT_TRUE(
      write_indexed_png_libpng(dir.file("want.png"), p.width, p.height, p.pixels.data(), palette));
  const std::string want = file_contents(dir.file("want.png"));
  for (const std::size_t size : {std::size_t{0}, want.size() / 2, want.size() * 3}) {
    SCOPED_TRACE(size);
    dir.write("snap.png", std::string(size, 'x'));
    ASSERT_TRUE(
        write_indexed_png(dir.file("snap.png"), p.width, p.height, p.pixels.data(), palette));
    EXPECT_TRUE(file_contents(dir.file("snap.png")) == want);
  }
}

// A write that fails midway (here the file-size limit, as a full disk would) is refused
// and leaves the old snapshot byte for byte, with nothing else in its folder; both
// writers, ours and libpng's (small pictures go to libpng).
TEST(IndexedPng, AFailedWriteLeavesTheOldFileAndNothingElse) {
  const auto palette = palette_of(256);
  const Picture pictures[] = {map_like(), blank(8, 8, 4, 1)};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.width);
    TempDir dir;
    dir.write("snap.png", "old snapshot");
    const auto write_under_limit = [&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{40, 40};
      setrlimit(RLIMIT_FSIZE, &limit);
      return write_indexed_png(dir.file("snap.png"), p.width, p.height, p.pixels.data(), palette);
    };
    EXPECT_EXIT(std::_Exit(write_under_limit() ? 0 : 7), testing::ExitedWithCode(7), "");
    EXPECT_EQ(file_contents(dir.file("snap.png")), "old snapshot");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"snap.png"});
  }
}

TEST(IndexedPng, AnUnwritablePathIsRefused) {
  const Picture p = map_like();
  const auto palette = palette_of(256);
  EXPECT_FALSE(
      write_indexed_png("/nonexistent-folder/x.png", p.width, p.height, p.pixels.data(), palette));
}

}  // namespace
}  // namespace platform
