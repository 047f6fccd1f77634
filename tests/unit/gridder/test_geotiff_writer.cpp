// The gridder's GeoTIFF read back through libtiff: its tags as GDAL writes them and every
// value through the decoder of its tiles.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "gridder/geotiff_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// unique_ptr does not call its deleter on a null pointer, so a failed TIFFOpen never reaches
// TIFFClose.
struct CloseTiff {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, CloseTiff>;

// A tag's values, however libtiff knows the tag (its own or one it met in the file).
template <typename T>
std::vector<T> values_of(TIFF* t, std::uint32_t tag) {
  const TIFFField* f = TIFFFieldWithTag(t, tag);
  if (!f) return {};
  void* data = nullptr;
  std::uint32_t n = 0;
  // TIFFGetField is variadic and writes the count through whatever pointer it gets, so the width
  // must match the field: 32 bits for TIFF_VARIABLE2, 16 bits for the other fields that pass a
  // count. A field that passes no count gives an empty vector.
  if (TIFFFieldReadCount(f) == TIFF_VARIABLE2) {
    if (!TIFFGetField(t, tag, &n, &data)) return {};
  } else if (TIFFFieldPassCount(f)) {
    std::uint16_t n16 = 0;
    if (!TIFFGetField(t, tag, &n16, &data)) return {};
    n = n16;
  } else {
    return {};
  }
  const T* v = static_cast<const T*>(data);
  // The array belongs to the TIFF handle, so the values are copied out. The cast is unchecked: T
  // has to match the type stored in the tag.
  return {v, v + n};
}

std::string text_of(TIFF* t, std::uint32_t tag) {
  const TIFFField* f = TIFFFieldWithTag(t, tag);
  if (!f) return "(none)";
  // A field without a count hands back a C string directly. One with a count gives an array of
  // characters that may include the terminating NUL, so the text is cut at the first one.
  if (!TIFFFieldPassCount(f)) {
    char* s = nullptr;
    return TIFFGetField(t, tag, &s) && s ? s : "(none)";
  }
  const std::vector<char> v = values_of<char>(t, tag);
  return {v.begin(), std::find(v.begin(), v.end(), '\0')};
}

std::uint32_t number(TIFF* t, std::uint32_t tag) {
  std::uint32_t v32 = 0;
  std::uint16_t v16 = 0;
  const TIFFField* f = TIFFFieldWithTag(t, tag);
  // A SHORT tag is written through a 16-bit pointer and the others asked for here through a 32-bit
  // one, so the field's type picks the variable. An absent tag yields 0.
  if (f && TIFFFieldDataType(f) == TIFF_SHORT) return TIFFGetField(t, tag, &v16) ? v16 : 0;
  return TIFFGetField(t, tag, &v32) ? v32 : 0;
}

// Values of a grid: a slope, with nodata along one diagonal.
float value_at(int row, int col) {
  // The steps are multiples of 1/8 and the values small, so each is exact in a float and can be
  // compared without a tolerance. Row and column weigh differently, so swapped axes show: (1, 2)
  // gives 100.5 but (2, 1) gives 100.875.
  return row == col ? -9999.0f : static_cast<float>(100.5 + 0.25 * row - 0.125 * col);
}

struct Case {
  int width, height;
  int rows_a_call;  // rows handed over at once
  std::string unit;
};

TEST(GeoTiffWriter, TagsAndEveryValueReadBack) {
  // libtiff knows no GeoTIFF tag: it says so for each.
  TIFFSetWarningHandler(nullptr);
  const Case cases[] = {
      {3, 2, 1, ""},            // one tile, mostly beyond the grid
      {256, 256, 256, "metre"}, // one whole tile
      {300, 520, 7, "foot"},    // tiles cut at both far edges, rows in small bands
      {600, 40, 40, "m & <z>"}, // one row of three tiles; a unit needing XML escapes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TempDir dir;
    const std::string path = dir.file("grid.tif");
    GeoTiffLayout layout{c.width, c.height, {-84.41375, 0.000833, 0.0, 36.73291, 0.0, -0.000625},
                         -9999.0, c.unit};
    GeoTiffWriter w(path, "grid.tif", layout);
    // Bands need not line up with tiles: at 7 rows a call, the 37th call covers rows 252 to 258
    // and crosses the tile edge at 256, and the last of the 520 rows arrive in a call of only 2.
    for (int r0 = 0; r0 < c.height; r0 += c.rows_a_call) {
      std::vector<float> rows;
      for (int r = r0; r < std::min(c.height, r0 + c.rows_a_call); ++r) {
        for (int j = 0; j < c.width; ++j) rows.push_back(value_at(r, j));
      }
      w.write_rows(rows);
    }
    // The writer is still in scope while the file is read back, so close itself has to have put
    // everything on disk; the size comparison checks that.
    const std::uintmax_t bytes = w.close();
    EXPECT_EQ(bytes, std::filesystem::file_size(path));

    const Tiff t(TIFFOpen(path.c_str(), "r"));
    ASSERT_TRUE(t);
    EXPECT_FALSE(TIFFIsBigEndian(t.get()));
    EXPECT_EQ(number(t.get(), TIFFTAG_IMAGEWIDTH), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(number(t.get(), TIFFTAG_IMAGELENGTH), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(number(t.get(), TIFFTAG_BITSPERSAMPLE), 32u);
    EXPECT_EQ(number(t.get(), TIFFTAG_SAMPLEFORMAT), static_cast<std::uint32_t>(SAMPLEFORMAT_IEEEFP));
    EXPECT_EQ(number(t.get(), TIFFTAG_SAMPLESPERPIXEL), 1u);
    EXPECT_EQ(number(t.get(), TIFFTAG_COMPRESSION), static_cast<std::uint32_t>(COMPRESSION_ADOBE_DEFLATE));
    EXPECT_EQ(number(t.get(), TIFFTAG_PREDICTOR), static_cast<std::uint32_t>(PREDICTOR_FLOATINGPOINT));
    EXPECT_EQ(number(t.get(), TIFFTAG_TILEWIDTH), 256u);
    EXPECT_EQ(number(t.get(), TIFFTAG_TILELENGTH), 256u);
    // Pixel sizes are stored as positive numbers, so the geotransform's row step of -0.000625
    // appears here as 0.000625.
    EXPECT_EQ(values_of<double>(t.get(), 33550), (std::vector<double>{0.000833, 0.000625, 0.0}));
    // Ties pixel (0, 0) to the grid's upper left corner, taken from geotransform elements 0 and 3.
    EXPECT_EQ(values_of<double>(t.get(), 33922),
              (std::vector<double>{0, 0, 0, -84.41375, 36.73291, 0}));
    // Geographic, pixel is area, EPSG:4326 "WGS 84", degrees, the ellipsoid's axes.
    EXPECT_EQ(values_of<std::uint16_t>(t.get(), 34735),
              (std::vector<std::uint16_t>{1, 1, 0, 7, 1024, 0, 1, 2, 1025, 0, 1, 1, 2048, 0, 1, 4326,
                                          2049, 34737, 7, 0, 2054, 0, 1, 9102, 2057, 34736, 1, 1,
                                          2059, 34736, 1, 0}));
    // Key entries in the directory above refer to this tag by index: 2059 takes element 0, the
    // inverse flattening, and 2057 takes element 1, the semi-major axis. Swapping the two values
    // would mean changing those indices too. Key 2049 likewise points at 7 characters of tag
    // 34737, which counts the closing bar.
    EXPECT_EQ(values_of<double>(t.get(), 34736), (std::vector<double>{298.257223563, 6378137.0}));
    EXPECT_EQ(text_of(t.get(), 34737), "WGS 84|");
    EXPECT_EQ(text_of(t.get(), TIFFTAG_GDAL_NODATA), "-9999");
    if (c.unit.empty()) {
      EXPECT_EQ(text_of(t.get(), TIFFTAG_GDAL_METADATA), "(none)");
    } else {
      const std::string unit = c.unit == "m & <z>" ? "m &amp; &lt;z&gt;" : c.unit;
      EXPECT_EQ(text_of(t.get(), TIFFTAG_GDAL_METADATA),
                "<GDALMetadata>\n  <Item name=\"UNITTYPE\" sample=\"0\" role=\"unittype\">" + unit +
                    "</Item>\n</GDALMetadata>\n");
    }

    // TIFFTileSize is in bytes: 256 x 256 x 4 = 262144, hence 65536 floats.
    std::vector<float> tile(static_cast<std::size_t>(TIFFTileSize(t.get())) / sizeof(float));
    ASSERT_EQ(tile.size(), 256u * 256u);
    int wrong = 0;
    for (int r0 = 0; r0 < c.height; r0 += 256) {
      for (int c0 = 0; c0 < c.width; c0 += 256) {
        // TIFFReadTile returns the number of bytes decoded, or -1 on failure, and takes the column
        // before the row.
        ASSERT_GT(TIFFReadTile(t.get(), tile.data(), static_cast<std::uint32_t>(c0),
                               static_cast<std::uint32_t>(r0), 0, 0),
                  0);
        // Tiles at the far edges are full size on disk, but only the part inside the grid is
        // compared: at width 300 the second tile counts for columns 256 to 299.
        for (int r = r0; r < std::min(c.height, r0 + 256); ++r) {
          for (int j = c0; j < std::min(c.width, c0 + 256); ++j) {
            wrong += tile[static_cast<std::size_t>(r - r0) * 256 + (j - c0)] != value_at(r, j);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(GeoTiffWriter, RowsThatDoNotFitTheGridAreRefused) {
  TempDir dir;
  const GeoTiffLayout layout{3, 2, {10.0, 0.25, 0.0, 46.0, 0.0, -0.125}, -9999.0, ""};
  {
    GeoTiffWriter w(dir.file("a.tif"), "a.tif", layout);
    w.write_rows(std::vector<float>{1, 2, 3});
    // One row is already in, so these two would make three in a grid of two.
    EXPECT_THROW(w.write_rows(std::vector<float>{1, 2, 3, 4, 5, 6}), std::runtime_error);
  }
  {
    GeoTiffWriter w(dir.file("b.tif"), "b.tif", layout);
    w.write_rows(std::vector<float>{1, 2, 3});
    EXPECT_THROW(w.close(), std::runtime_error);  // a row short
  }
  GeoTiffLayout empty = layout;
  empty.width = 0;
  EXPECT_THROW(GeoTiffWriter(dir.file("c.tif"), "c.tif", empty), std::runtime_error);
  GeoTiffLayout rotated = layout;
  // Element 2 is a rotation term, which a pixel scale with a single tie point cannot express.
  rotated.geotransform[2] = 0.1;
  EXPECT_THROW(GeoTiffWriter(dir.file("d.tif"), "d.tif", rotated), std::runtime_error);
  EXPECT_THROW(GeoTiffWriter(dir.file("no/such/e.tif"), "e.tif", layout), std::runtime_error);
}

}  // namespace
