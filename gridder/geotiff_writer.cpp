/*
 * Streams a grid of floats into a tiled TIFF, top to bottom. The constructor leaves zeroed room
 * for the header; write_rows gathers rows until whole tile rows are there, and write_tile_rows
 * compresses those on several threads and appends them in tile order, noting each tile's offset
 * and size. close then appends the directory, which needs those offsets, and goes back to fill in
 * the header, which needs the directory's place. at_, the count of bytes appended, supplies the
 * offsets throughout.
 */
#include "gridder/geotiff_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "host/cpu_cores.h"
#include "host/worker_threads.h"

// append and predict take native values byte by byte as they lie in memory, and the header
// announces 'II', so a big-endian build would write wrong values.
static_assert(std::endian::native == std::endian::little, "the tiles are laid out little-endian");

namespace {

constexpr int TILE = TIFF_TILE;
constexpr int DEFLATE_LEVEL = 1;  // about 1 % larger than the default, at a fraction of the time
// Room for the header of either kind: the tiles follow it.
constexpr std::uint64_t HEADER_ROOM = 16;

// TIFF's field type codes, written as they are into the directory. LONG8 belongs to BigTIFF, so
// offsets uses it just when big is set.
enum Type : std::uint16_t { ASCII = 2, SHORT = 3, LONG = 4, DOUBLE = 12, LONG8 = 16 };

// count is the number of values, not of bytes; lay_out decides by data's size whether the values
// go inside the entry or after the directory.
struct Entry {
  std::uint16_t tag;
  Type type;
  std::uint64_t count;
  std::vector<std::uint8_t> data;  // little-endian values
};

// The argument's type sets how many bytes are written, so callers cast to the field's width first.
// memcpy serves because the vector's end need not be aligned for T.
template <typename T>
void append(std::vector<std::uint8_t>& to, T v) {
  const std::size_t at = to.size();
  to.resize(at + sizeof v);
  std::memcpy(to.data() + at, &v, sizeof v);
}

Entry shorts(std::uint16_t tag, std::initializer_list<std::uint16_t> v) {
  Entry e{tag, SHORT, v.size(), {}};
  for (std::uint16_t x : v) append(e.data, x);
  return e;
}

Entry doubles(std::uint16_t tag, std::initializer_list<double> v) {
  Entry e{tag, DOUBLE, v.size(), {}};
  for (double x : v) append(e.data, x);
  return e;
}

// The count takes in the closing NUL, as TIFF asks: "WGS 84|" has 7 characters and a count of 8,
// which fits a BigTIFF entry's 8-byte field but not a classic one's 4.
Entry ascii(std::uint16_t tag, const std::string& s) {
  Entry e{tag, ASCII, s.size() + 1, {s.begin(), s.end()}};
  e.data.push_back(0);
  return e;
}

// A size: SHORT while it fits, as GDAL writes it.
Entry extent(std::uint16_t tag, int n) {
  if (n <= 0xFFFF) return shorts(tag, {static_cast<std::uint16_t>(n)});
  Entry e{tag, LONG, 1, {}};
  append(e.data, static_cast<std::uint32_t>(n));
  return e;
}

// Serves the tiles' byte counts as well as their offsets. A classic entry keeps the low 32 bits;
// close discards that directory when the file proves too long for it.
Entry offsets(std::uint16_t tag, const std::vector<std::uint64_t>& v, bool big) {
  Entry e{tag, big ? LONG8 : LONG, v.size(), {}};
  for (std::uint64_t x : v) {
    if (big) {
      append(e.data, x);
    } else {
      append(e.data, static_cast<std::uint32_t>(x));
    }
  }
  return e;
}

std::string xml_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// to_chars without a format gives the fewest characters that read back as the same double, so
// -9999.0 becomes "-9999". It writes no NUL: r.ptr marks the end.
std::string shortest(double v) {
  char s[32];
  const auto r = std::to_chars(s, s + sizeof s, v);
  return {s, r.ptr};
}

// One tile's rows through the floating-point predictor: each row's bytes regrouped most
// significant first, then each byte less the one before it.
void predict(const float* tile, std::uint8_t* out) {
  constexpr int row_bytes = 4 * TILE;
  for (int r = 0; r < TILE; ++r) {
    const auto* src = reinterpret_cast<const std::uint8_t*>(tile + static_cast<std::size_t>(r) * TILE);
    std::uint8_t* dst = out + static_cast<std::size_t>(r) * row_bytes;
    for (int c = 0; c < TILE; ++c) {
      // Byte k = 3 holds the sign and most of the exponent and goes to the row's first 256 bytes:
      // for column 5 it moves from src[23] to dst[5].
      for (int k = 0; k < 4; ++k) dst[(3 - k) * TILE + c] = src[4 * c + k];
    }
    // Runs from the end so that dst[i - 1] is still the original byte: 10, 12, 15 becomes 10, 2,
    // 3, where a forward pass would give 10, 2, 13. Differences wrap modulo 256.
    for (int i = row_bytes - 1; i > 0; --i) dst[i] = static_cast<std::uint8_t>(dst[i] - dst[i - 1]);
  }
}

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

GeoTiffWriter::GeoTiffWriter(const std::filesystem::path& path, const std::string& name,
                             const GeoTiffLayout& layout)
    : layout_(layout), name_(name) {
  const std::array<double, 6>& gt = layout.geotransform;
  // The file states its position by cell size and one tie point alone, which cannot express
  // rotation, so gt[2] and gt[4] must be 0. The negated comparisons turn away NaN steps too.
  if (layout.width <= 0 || layout.height <= 0 || gt[2] != 0 || gt[4] != 0 || !(gt[1] > 0) ||
      !(gt[5] < 0)) {
    throw std::runtime_error("'" + name + "': a grid of " + std::to_string(layout.width) + " x " +
                             std::to_string(layout.height) + " cells cannot be written");
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw std::runtime_error("cannot write '" + name + "'");
  const std::uint8_t room[HEADER_ROOM] = {};
  put(room, sizeof room);
}

GeoTiffWriter::~GeoTiffWriter() {
  if (file_) std::fclose(file_);
}

// at_ moves on only after a full write, so before each call it is the file offset where the data
// will land.
void GeoTiffWriter::put(const void* data, std::size_t bytes) {
  if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) {
    throw std::runtime_error("cannot write '" + name_ + "'");
  }
  at_ += bytes;
}

void GeoTiffWriter::write_rows(std::span<const float> values) {
  const auto width = static_cast<std::size_t>(layout_.width);
  const std::size_t pending_rows = pending_.size() / width;
  // Checked before anything is stored, so a refused call leaves the gathered rows as they were.
  if (rows_done_ + pending_rows + values.size() / width > static_cast<std::size_t>(layout_.height)) {
    throw std::runtime_error("'" + name_ + "': more rows than the grid's " +
                             std::to_string(layout_.height));
  }
  pending_.insert(pending_.end(), values.begin(), values.end());
  const std::size_t rows = pending_.size() / width;
  // With the last rows in, the short last tile row goes with the others: all the tiles
  // left are compressed at once.
  const auto whole = static_cast<int>(rows_done_ + rows == static_cast<std::size_t>(layout_.height)
                                          ? (rows + TILE - 1) / TILE
                                          : rows / TILE);
  // With height 600 and 100 rows a call, the third call writes one tile row and keeps 44 rows; the
  // sixth has 344 pending and writes the last two tile rows, the second of them short.
  if (whole > 0) write_tile_rows(whole);
}

void GeoTiffWriter::write_tile_rows(int count) {
  const int width = layout_.width;
  const int rows = static_cast<int>(pending_.size() / static_cast<std::size_t>(width));
  const int across = (width + TILE - 1) / TILE;
  const int tiles = count * across;
  // Sized before the threads start and never resized by them: each tile has its own slot, so the
  // threads need no lock.
  std::vector<std::vector<std::uint8_t>> packed(static_cast<std::size_t>(tiles));
  std::atomic<int> next{0};
  host::run_on_threads(std::clamp(host::usable_cores(), 1, tiles), [&](int) {
    // One compressor a thread, since libdeflate's may not be used by two threads at once.
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> z(
        libdeflate_alloc_compressor(DEFLATE_LEVEL));
    if (!z) throw std::runtime_error("cannot write '" + name_ + "': out of memory");
    std::vector<float> tile(static_cast<std::size_t>(TILE) * TILE);
    std::vector<std::uint8_t> bytes(4 * tile.size());
    const std::size_t bound = libdeflate_zlib_compress_bound(z.get(), bytes.size());
    for (int t; (t = next.fetch_add(1)) < tiles;) {
      // With 3 tiles across, tile 5 is the third of the second tile row: r0 = 256, c0 = 512.
      const int r0 = t / across * TILE, c0 = t % across * TILE;
      // Beyond the grid's edge a tile holds zeros.
      std::fill(tile.begin(), tile.end(), 0.0f);
      const int nr = std::min(TILE, rows - r0), nc = std::min(TILE, width - c0);
      for (int r = 0; r < nr; ++r) {
        const float* src = pending_.data() + static_cast<std::size_t>(r0 + r) * width + c0;
        std::copy(src, src + nc, tile.data() + static_cast<std::size_t>(r) * TILE);
      }
      predict(tile.data(), bytes.data());
      std::vector<std::uint8_t>& out = packed[static_cast<std::size_t>(t)];
      out.resize(bound);
      // Shrinks the buffer from the worst case to the bytes produced; libdeflate returns 0 on
      // failure, which leaves it empty for the test below.
      out.resize(libdeflate_zlib_compress(z.get(), bytes.data(), bytes.size(), out.data(), bound));
      if (out.empty()) throw std::runtime_error("cannot write '" + name_ + "': DEFLATE failed");
    }
  });
  // Appended in tile order whichever thread finished first, as the offsets must run row by row.
  for (const std::vector<std::uint8_t>& t : packed) {
    offsets_.push_back(at_);
    counts_.push_back(t.size());
    put(t.data(), t.size());
  }
  // A short last tile row holds fewer rows than count * TILE, hence the minimum: 344 pending rows
  // with count 2 use 344, not 512.
  const std::size_t used = std::min(pending_.size(), static_cast<std::size_t>(count) * TILE * width);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
  rows_done_ += static_cast<int>(used / static_cast<std::size_t>(width));
}

std::uintmax_t GeoTiffWriter::close() {
  // write_rows empties pending_ once the grid's last row is in, so rows left here mean that too
  // few came, and the check below throws.
  if (!pending_.empty()) write_tile_rows(1);
  if (rows_done_ != layout_.height) {
    throw std::runtime_error("'" + name_ + "': " + std::to_string(rows_done_) + " rows of " +
                             std::to_string(layout_.height) + " written");
  }
  const std::array<double, 6>& gt = layout_.geotransform;
  // WGS 84 by its EPSG code, the raster's cells as areas, as GDAL writes them:
  // model type geographic, raster type pixel-is-area, the CRS, its citation, degrees, and
  // the ellipsoid's axis and flattening.
  const std::initializer_list<std::uint16_t> keys = {
      1, 1, 0, 7,  1024, 0, 1, 2,  1025, 0, 1, 1,  2048, 0, 1, 4326,  2049, 34737, 7, 0,
      2054, 0, 1, 9102,  2057, 34736, 1, 1,  2059, 34736, 1, 0};
  // Entries stand in ascending tag order, as TIFF requires; a new tag must go in its place. The
  // keys refer to 34736 and 34737 by index and length, so those values and the keys change
  // together.
  const auto build = [&](bool big) {
    std::vector<Entry> e{
        extent(256, layout_.width), extent(257, layout_.height), shorts(258, {32}),
        shorts(259, {8}),           shorts(262, {1}),            shorts(277, {1}),
        shorts(284, {1}),           shorts(317, {3}),            shorts(322, {TILE}),
        shorts(323, {TILE}),        offsets(324, offsets_, big), offsets(325, counts_, big),
        shorts(339, {3}),           doubles(33550, {gt[1], -gt[5], 0.0}),
        doubles(33922, {0.0, 0.0, 0.0, gt[0], gt[3], 0.0}),
        shorts(34735, keys),        doubles(34736, {298.257223563, 6378137.0}),
        ascii(34737, "WGS 84|")};
    if (!layout_.unit.empty()) {
      e.push_back(ascii(42112, "<GDALMetadata>\n  <Item name=\"UNITTYPE\" sample=\"0\" "
                               "role=\"unittype\">" +
                                   xml_text(layout_.unit) + "</Item>\n</GDALMetadata>\n"));
    }
    e.push_back(ascii(42113, shortest(layout_.nodata)));
    return e;
  };
  // The directory after the tiles, the values too long for their entries after it.
  const std::uint64_t ifd = (at_ + 7) / 8 * 8;
  const auto lay_out = [&](bool big, const std::vector<Entry>& entries) {
    const std::size_t inline_bytes = big ? 8 : 4;
    std::vector<std::uint8_t> dir, extra;
    // The directory's own length must be known before any value is placed. In a classic file 19
    // entries take 2 + 19 * 12 + 4 = 234 bytes, so the long values start at ifd + 234.
    const std::uint64_t extra_at = ifd + (big ? 8 : 2) + entries.size() * (big ? 20 : 12) + (big ? 8 : 4);
    if (big) {
      append(dir, static_cast<std::uint64_t>(entries.size()));
    } else {
      append(dir, static_cast<std::uint16_t>(entries.size()));
    }
    for (const Entry& en : entries) {
      append(dir, en.tag);
      append(dir, static_cast<std::uint16_t>(en.type));
      if (big) {
        append(dir, en.count);
      } else {
        append(dir, static_cast<std::uint32_t>(en.count));
      }
      // Short values sit at the field's start with zeros after them: one SHORT in a classic entry
      // fills two bytes of four.
      std::vector<std::uint8_t> field(inline_bytes, 0);
      if (en.data.size() <= inline_bytes) {
        std::copy(en.data.begin(), en.data.end(), field.begin());
      } else {
        while (extra.size() % 8) extra.push_back(0);
        const std::uint64_t where = extra_at + extra.size();
        std::memcpy(field.data(), &where, inline_bytes);
        extra.insert(extra.end(), en.data.begin(), en.data.end());
      }
      dir.insert(dir.end(), field.begin(), field.end());
    }
    dir.resize(dir.size() + (big ? 8 : 4), 0);  // no next directory
    dir.insert(dir.end(), extra.begin(), extra.end());
    return dir;
  };
  // The classic directory is built first to learn where the file would end; if that is past 32
  // bits, it is dropped and rebuilt with 64-bit fields.
  std::vector<std::uint8_t> dir = lay_out(false, build(false));
  const bool big = ifd + dir.size() > 0xFFFFFFFFu;
  if (big) dir = lay_out(true, build(true));
  const std::uint8_t gap[8] = {};
  // Pads to the multiple of 8 chosen for ifd: at_ = 1001 gives ifd = 1008 and 7 zero bytes.
  put(gap, ifd - at_);
  put(dir.data(), dir.size());
  // Written last, so that until now the file begins with zeros and does not pass for a TIFF. The
  // BigTIFF header fills all 16 reserved bytes, the classic one 8.
  std::vector<std::uint8_t> header{'I', 'I'};
  if (big) {
    append(header, std::uint16_t{43});
    append(header, std::uint16_t{8});
    append(header, std::uint16_t{0});
    append(header, ifd);
  } else {
    append(header, std::uint16_t{42});
    append(header, static_cast<std::uint32_t>(ifd));
  }
  const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 &&
                  std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
                  std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok) throw std::runtime_error("cannot write '" + name_ + "'");
  // The header went into room already counted, so at_ is the file's full size.
  return at_;
}
