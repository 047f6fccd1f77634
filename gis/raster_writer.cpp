#include "gis/raster_writer.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <filesystem>
#include <optional>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "platform/staged_output.h"

namespace gis {

namespace fs = std::filesystem;

struct RasterWriter::Impl {
  std::string output;
  std::optional<platform::StagedOutput> staged;
  GDALDataset* ds = nullptr;
  int width = 0, height = 0;

  ~Impl() {
    if (ds) GDALClose(ds);
  }

  [[noreturn]] void fail(const std::string& what) {
    const std::string m = with_gdal_message(what);
    if (ds) GDALClose(ds);
    ds = nullptr;
    staged.reset();
    throw Error(m);
  }
};

RasterWriter::RasterWriter(const std::string& output, const RasterLayout& layout)
    : impl_(std::make_unique<Impl>()) {
  use_gdal();
  Impl& w = *impl_;
  w.output = output;
  w.width = layout.width;
  w.height = layout.height;
  if (layout.width <= 0 || layout.height <= 0) {
    throw Error("a raster of " + std::to_string(layout.width) + " x " +
                std::to_string(layout.height) + " cells cannot be written");
  }
  std::error_code ec;
  if (fs::exists(output, ec) && !layout.overwrite) {
    throw Error("'" + output + "' already exists (give --overwrite to replace it)");
  }
  OGRSpatialReference srs;
  if (srs.SetFromUserInput(layout.srs.c_str()) != OGRERR_NONE) {
    throw Error(with_gdal_message("unknown coordinate system '" + layout.srs + "'"));
  }
  try {
    w.staged.emplace(output);
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!driver) throw Error("GDAL has no GeoTIFF driver");
  CPLStringList options;
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  options.SetNameValue("COMPRESS", "DEFLATE");
  options.SetNameValue("PREDICTOR", "3");
  options.SetNameValue("TILED", "YES");
  const std::string name = fs::path(output).filename().string();
  w.ds = driver->Create(w.staged->path(name).c_str(), layout.width, layout.height, 1, GDT_Float32,
                        options.List());
  if (!w.ds) w.fail("cannot create '" + output + "'");
  std::array<double, 6> gt = layout.geotransform;
  if (w.ds->SetGeoTransform(gt.data()) != CE_None || w.ds->SetSpatialRef(&srs) != CE_None ||
      w.ds->GetRasterBand(1)->SetNoDataValue(layout.nodata) != CE_None) {
    w.fail("cannot write the georeferencing of '" + output + "'");
  }
}

RasterWriter::~RasterWriter() = default;

void RasterWriter::write_rows(int first_row, std::span<const float> values) {
  Impl& w = *impl_;
  const auto rows = static_cast<int>(values.size() / static_cast<std::size_t>(w.width));
  if (rows == 0) return;
  if (first_row < 0 || first_row + rows > w.height) {
    w.fail("rows " + std::to_string(first_row) + ".." + std::to_string(first_row + rows - 1) +
           " lie outside the " + std::to_string(w.height) + " rows of '" + w.output + "'");
  }
  if (w.ds->GetRasterBand(1)->RasterIO(GF_Write, 0, first_row, w.width, rows,
                                       const_cast<float*>(values.data()), w.width, rows,
                                       GDT_Float32, 0, 0, nullptr) != CE_None) {
    w.fail("cannot write '" + w.output + "'");
  }
}

void RasterWriter::commit() {
  Impl& w = *impl_;
  CPLErrorReset();
  GDALDataset* ds = w.ds;
  w.ds = nullptr;
  GDALClose(ds);
  if (CPLGetLastErrorType() == CE_Failure) w.fail("cannot finish '" + w.output + "'");
  try {
    w.staged->commit();
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

}  // namespace gis
