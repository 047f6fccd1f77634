// The grid as a single-band Float32 GeoTIFF, written without GDAL (whose hundred-odd
// libraries cost more to load than the whole grid takes to make): 256 x 256 tiles,
// DEFLATE at its fastest level with the floating-point predictor, compressed on every
// core, in WGS 84 (EPSG:4326) with the nodes at the cells' centres (pixel is area), the
// nodata value and the values' unit in GDAL's own tags, so that GDAL reads the file as
// it reads its own. A file that outgrows 4 GiB becomes a BigTIFF.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct GeoTiffLayout {
  int width = 0, height = 0;  // cells
  // GDAL's six numbers: x of the left edge, x step, 0, y of the top edge, 0, y step
  // (negative: north up).
  std::array<double, 6> geotransform{};
  double nodata = -9999.0;
  std::string unit;  // the values' unit ("metre"), "" when not known
};

class GeoTiffWriter {
 public:
  // Creates the file at path. Throws std::runtime_error naming `name` (the output as the
  // user knows it) when the file cannot be made or the layout is not a grid.
  GeoTiffWriter(const std::filesystem::path& path, const std::string& name,
                const GeoTiffLayout& layout);
  ~GeoTiffWriter();
  GeoTiffWriter(const GeoTiffWriter&) = delete;
  GeoTiffWriter& operator=(const GeoTiffWriter&) = delete;

  // The next rows, from the top, each of width values. Throws std::runtime_error.
  void write_rows(std::span<const float> values);
  // Writes the last tiles and the directory and closes the file; its size in bytes.
  // Throws std::runtime_error, also when fewer rows came than the layout has.
  std::uintmax_t close();

 private:
  void write_tile_rows(int count);
  void put(const void* data, std::size_t bytes);

  GeoTiffLayout layout_;
  std::string name_;
  std::FILE* file_ = nullptr;
  std::uint64_t at_ = 0;        // bytes written so far
  int rows_done_ = 0;           // rows whose tiles are written
  std::vector<float> pending_;  // rows of the tile row being gathered
  std::vector<std::uint64_t> offsets_, counts_;  // per tile, row by row
};

// Tiles a side.
constexpr int TIFF_TILE = 256;
