/*
 * Writes one band of 32-bit floats through a staged GDAL dataset and lets it be committed only
 * after reading it back. The constructor creates the dataset and sets its georeferencing,
 * write_rows fills it in blocks of whole rows, and close() ends it and reopens the result. Rows
 * must be written before close(), which leaves no dataset to write to. A refused write or check
 * ends in StagedDataset::fail, which drops the staged files and throws.
 */
#include "gis/raster_writer.h"

#include <gdal_alg.h>
#include <gdal_priv.h>

#include <optional>

#include "gis/gis_error.h"
#include "gis/staged_dataset.h"

namespace gis {

struct RasterWriter::Impl {
  std::optional<StagedDataset> out;
  int width = 0, height = 0;
  bool closed = false;
};

RasterWriter::RasterWriter(const std::string& output, const RasterLayout& layout)
    : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.width = layout.width;
  w.height = layout.height;
  // Checked before anything is staged, so a bad size leaves the disk untouched.
  if (layout.width <= 0 || layout.height <= 0) {
    throw Error("a raster of " + std::to_string(layout.width) + " x " +
                std::to_string(layout.height) + " cells cannot be written");
  }
  StagedDataset& out = w.out.emplace(output, "GTiff", layout.overwrite, layout.srs, layout.also);
  CPLStringList options;
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  options.SetNameValue("COMPRESS", "DEFLATE");
  // The fastest level: about 1 % larger than the default, at a fraction of the time.
  options.SetNameValue("ZLEVEL", "1");
  // Predictor 3 is TIFF's floating-point predictor, which fits the Float32 band created below.
  options.SetNameValue("PREDICTOR", "3");
  options.SetNameValue("TILED", "YES");
  GDALDataset* ds =
      out.create(layout.width, layout.height, 1, GDT_Float32, options.List());
  std::array<double, 6> gt = layout.geotransform;
  if (ds->SetGeoTransform(gt.data()) != CE_None || ds->SetSpatialRef(&out.srs()) != CE_None ||
      ds->GetRasterBand(1)->SetNoDataValue(layout.nodata) != CE_None ||
      (!layout.unit.empty() && ds->GetRasterBand(1)->SetUnitType(layout.unit.c_str()) != CE_None)) {
    out.fail("cannot write the georeferencing of '" + output + "'");
  }
}

RasterWriter::~RasterWriter() = default;

void RasterWriter::write_rows(int first_row, std::span<const float> values) {
  Impl& w = *impl_;
  const auto rows = static_cast<int>(values.size() / static_cast<std::size_t>(w.width));
  if (rows == 0) return;
  // With a height of 100, first_row 98 and 3 rows reach 101 and are refused as rows 98..100; 2
  // rows end exactly at 100 and pass.
  if (first_row < 0 || first_row + rows > w.height) {
    w.out->fail("rows " + std::to_string(first_row) + ".." + std::to_string(first_row + rows - 1) +
                " lie outside the " + std::to_string(w.height) + " rows of '" + w.out->output() +
                "'");
  }
  if (w.out->dataset()->GetRasterBand(1)->RasterIO(GF_Write, 0, first_row, w.width, rows,
                                                   const_cast<float*>(values.data()), w.width, rows,
                                                   GDT_Float32, 0, 0, nullptr) != CE_None) {
    w.out->fail("cannot write '" + w.out->output() + "'");
  }
}

void RasterWriter::close() {
  Impl& w = *impl_;
  // Lets commit() call close() whether or not the caller already has.
  if (w.closed) return;
  w.out->close_checked();
  w.closed = true;
  // Every block read back: one the disk did not take fails to decode.
  const std::string path = w.out->staged_path();
  // Clears earlier errors, so that the check after the checksum sees only those of reading back.
  CPLErrorReset();
  GDALDataset* back = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  bool ok = back && back->GetRasterXSize() == w.width && back->GetRasterYSize() == w.height &&
            back->GetRasterCount() == 1;
  if (ok) {
    // The checksum's value is not used; computing it makes GDAL decode every cell.
    GDALChecksumImage(back->GetRasterBand(1), 0, 0, w.width, w.height);
    ok = CPLGetLastErrorType() != CE_Failure;
  }
  // Closed before fail() removes the staged file this handle has open.
  if (back) GDALClose(back);
  if (!ok) w.out->fail("cannot write '" + w.out->output() + "': the file written cannot be read back");
}

host::StagedOutput& RasterWriter::staged() {
  return impl_->out->staged();
}

void RasterWriter::commit() {
  close();
  impl_->out->commit();
}

}  // namespace gis
