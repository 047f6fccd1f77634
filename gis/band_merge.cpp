/*
 * Joins single-band Float32 grids, horizontal strips of one larger grid that may overlap, into one
 * tiled, compressed GeoTIFF with overviews. The bands are opened and compared with the
 * northernmost one, then placed by their row offset from it, and gaps or redundant bands are
 * refused before the output is created. Copying goes from north to south in chunks; rows already
 * written by an earlier band are read back and must match bit for bit. The output goes through a
 * StagedDataset, whose commit comes last, after the overviews and the checked close.
 */
#include "gis/band_merge.h"

#include <gdal_priv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "gis/staged_dataset.h"

namespace gis {

namespace {

// Bounds the memory of the copy: the two row buffers hold at most this many rows, about 10 MB each
// for 10000 columns.
constexpr int CHUNK_ROWS = 256;
constexpr int SMALLEST_OVERVIEW = 256;  // cells on the longer side

struct CloseDataset {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};

// gt is GDAL's geotransform: gt[0] and gt[3] are the west and north edges, gt[1] the cell width,
// gt[5] the negative cell height. first_row means nothing until merge_grid_bands has set it.
struct Band {
  std::string name;
  std::unique_ptr<GDALDataset, CloseDataset> ds;
  std::array<double, 6> gt{};
  int width = 0, height = 0;
  long first_row = 0;  // in the merged grid
  double nodata = 0;
  bool has_nodata = false;
};

Band open_band(const std::string& name) {
  Band b;
  b.name = name;
  b.ds.reset(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!b.ds) throw Error(with_gdal_message("cannot open band '" + name + "'"));
  if (b.ds->GetRasterCount() != 1 || b.ds->GetRasterBand(1)->GetRasterDataType() != GDT_Float32)
    throw Error("band '" + name + "' is not a single-band Float32 grid");
  // The sign of gt[5] matters later too: merge_grid_bands divides by -gt[5] to turn a distance
  // south into a row count.
  if (b.ds->GetGeoTransform(b.gt.data()) != CE_None || b.gt[2] != 0 || b.gt[4] != 0 || b.gt[5] >= 0)
    throw Error("band '" + name + "' is not a north-up grid");
  b.width = b.ds->GetRasterXSize();
  b.height = b.ds->GetRasterYSize();
  int has = 0;
  b.nodata = b.ds->GetRasterBand(1)->GetNoDataValue(&has);
  b.has_nodata = has != 0;
  return b;
}

// first counts rows of the merged grid, so first_row must be set. For a band starting at row 900,
// first 1000 reads from the band's own row 100.
void read_rows(Band& b, long first, int rows, std::vector<float>& out) {
  out.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(b.width));
  if (b.ds->GetRasterBand(1)->RasterIO(GF_Read, 0, static_cast<int>(first - b.first_row), b.width,
                                       rows, out.data(), b.width, rows, GDT_Float32, 0, 0,
                                       nullptr) != CE_None)
    throw Error(with_gdal_message("cannot read band '" + b.name + "'"));
}

// Leaves at on the first differing value, for the caller's message. b must be at least as long as
// a. Comparing bits lets identical NaNs match, while 0.0 and -0.0 differ.
bool same_values(const std::vector<float>& a, const std::vector<float>& b, std::size_t& at) {
  for (at = 0; at < a.size(); ++at) {
    // Bitwise: a halo is the same arithmetic on the same lines.
    if (std::memcmp(&a[at], &b[at], sizeof(float)) != 0) return false;
  }
  return true;
}

}  // namespace

MergedGrid merge_grid_bands(const std::vector<std::string>& names, const std::string& output,
                            bool overwrite) {
  use_gdal_driver("GTiff");
  if (names.empty()) throw Error("no bands to merge");
  std::vector<Band> bands;
  for (const std::string& n : names) bands.push_back(open_band(n));
  // North edge first, so the row offsets taken from the front band below are never negative.
  std::sort(bands.begin(), bands.end(),
            [](const Band& a, const Band& b) { return a.gt[3] > b.gt[3]; });
  // A reference to the front slot, not to one band: the second sort may put another band there,
  // but one that also starts on row 0 and has passed the same checks. srs belongs to a dataset
  // that stays open while its Band is moved.
  const Band& top = bands.front();
  const OGRSpatialReference* srs = top.ds->GetSpatialRef();
  for (Band& b : bands) {
    if (b.width != top.width || b.gt[0] != top.gt[0] || b.gt[1] != top.gt[1] ||
        b.gt[5] != top.gt[5])
      throw Error("band '" + b.name + "' is not of the grid of '" + top.name +
                  "': its columns or cells differ");
    if (b.has_nodata != top.has_nodata || (b.has_nodata && b.nodata != top.nodata))
      throw Error("band '" + b.name + "' has another nodata value than '" + top.name + "'");
    const OGRSpatialReference* s = b.ds->GetSpatialRef();
    if ((s == nullptr) != (srs == nullptr) || (s && !s->IsSame(srs)))
      throw Error("band '" + b.name + "' has another coordinate system than '" + top.name + "'");
    // With a north edge of 50.0 and cells of 0.001, a band whose edge is 49.1 starts on row 900.
    // The tolerance below only absorbs floating-point noise in this division.
    const double rows = (top.gt[3] - b.gt[3]) / -top.gt[5];
    b.first_row = std::lround(rows);
    if (std::fabs(rows - static_cast<double>(b.first_row)) > 1e-6)
      throw Error("band '" + b.name + "' does not start on a row of '" + top.name + "'");
  }
  // Of bands starting on the same row the taller goes first, so the shorter is refused below as
  // lying inside it, whatever order the names came in.
  std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) {
    return a.first_row != b.first_row ? a.first_row < b.first_row : a.height > b.height;
  });
  long height = 0;
  // height is the first row not yet covered. Bands of 1000 rows at 0 and 900 take it to 1000, then
  // 1900; one starting exactly on height merely abuts. The first band starts on row 0, so bands[k
  // - 1] is not reached for k = 0.
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const Band& b = bands[k];
    if (b.first_row > height)
      throw Error("rows " + std::to_string(height) + " to " + std::to_string(b.first_row - 1) +
                  " are in no band (between '" + bands[k - 1].name + "' and '" + b.name + "')");
    if (b.first_row + b.height <= height && k > 0)
      throw Error("band '" + b.name + "' lies wholly inside another band");
    height = std::max(height, b.first_row + b.height);
  }
  if (height > 0x7FFFFFFF) throw Error("the merged grid is too tall");

  StagedDataset out(output, "GTiff", overwrite, "EPSG:4326");
  CPLStringList options;
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  options.SetNameValue("COMPRESS", "DEFLATE");
  options.SetNameValue("PREDICTOR", "3");
  options.SetNameValue("TILED", "YES");
  GDALDataset* ds =
      out.create(top.width, static_cast<int>(height), 1, GDT_Float32, options.List());
  std::array<double, 6> gt = top.gt;
  if (ds->SetGeoTransform(gt.data()) != CE_None || (srs && ds->SetSpatialRef(srs) != CE_None) ||
      (top.has_nodata && ds->GetRasterBand(1)->SetNoDataValue(top.nodata) != CE_None))
    out.fail("cannot write the georeferencing of '" + output + "'");

  std::vector<float> rows, other;
  // Rows 0 to written - 1 are already in the output.
  long written = 0;
  for (std::size_t k = 0; k < bands.size(); ++k) {
    Band& b = bands[k];
    // The halo: rows the band before holds too must be the same there.
    const long halo_end = std::min(written, b.first_row + b.height);
    // With 1000 rows written and a band of 1000 starting at 900, rows 900 to 999 are compared here
    // and copying resumes at 1000. The first band skips this loop. DEFLATE is lossless, so the
    // values read back keep their bits.
    for (long r = b.first_row; r < halo_end; r += CHUNK_ROWS) {
      const int n = static_cast<int>(std::min<long>(CHUNK_ROWS, halo_end - r));
      read_rows(b, r, n, rows);
      // What the bands before wrote there.
      other.resize(rows.size());
      if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, static_cast<int>(r), top.width, n,
                                         other.data(), top.width, n, GDT_Float32, 0, 0,
                                         nullptr) != CE_None)
        out.fail("cannot read back '" + output + "'");
      std::size_t at = 0;
      if (!same_values(rows, other, at)) {
        // at indexes the chunk, not the grid: for a width of 1000 and a chunk from row 900, at
        // 2345 is row 902, column 345.
        throw Error("bands '" + bands[k - 1].name + "' and '" + b.name + "' differ at row " +
                    std::to_string(r + static_cast<long>(at) / top.width) + ", column " +
                    std::to_string(static_cast<long>(at) % top.width) + " of the grid");
      }
    }
    for (long r = std::max(written, b.first_row); r < b.first_row + b.height; r += CHUNK_ROWS) {
      const int n = static_cast<int>(std::min<long>(CHUNK_ROWS, b.first_row + b.height - r));
      read_rows(b, r, n, rows);
      if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, static_cast<int>(r), top.width, n,
                                         rows.data(), top.width, n, GDT_Float32, 0, 0,
                                         nullptr) != CE_None)
        out.fail("cannot write '" + output + "'");
    }
    written = std::max(written, b.first_row + b.height);
  }
  std::vector<int> levels;
  // Halves while the longer side keeps at least 256 cells: 2000 gives factors 2 and 4, since 2000
  // / 8 is 250. Below 512 cells there are no overviews.
  for (int f = 2; std::max<long>(top.width, height) / f >= SMALLEST_OVERVIEW; f *= 2) levels.push_back(f);
  if (!levels.empty() &&
      ds->BuildOverviews("AVERAGE", static_cast<int>(levels.size()), levels.data(), 0, nullptr,
                         nullptr, nullptr) != CE_None)
    out.fail("cannot build the overviews of '" + output + "'");
  // Must come before the commit: GDAL may hold blocks back until the close, so a failed write can
  // first show here.
  out.close_checked();
  out.commit();
  return {top.width, static_cast<int>(height), static_cast<int>(levels.size())};
}

}  // namespace gis
