#include "gis/staged_dataset.h"

#include <filesystem>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"

namespace gis {

namespace fs = std::filesystem;

StagedDataset::StagedDataset(const std::string& output, bool overwrite, const std::string& srs)
    : output_(output) {
  // The driver is registered when create() names it.
  quiet_gdal();
  std::error_code ec;
  if (fs::exists(output, ec) && !overwrite) {
    throw Error("'" + output + "' already exists (give --overwrite to replace it)");
  }
  if (srs_.SetFromUserInput(srs.c_str()) != OGRERR_NONE) {
    throw Error(with_gdal_message("unknown coordinate system '" + srs + "'"));
  }
  srs_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  try {
    staged_.emplace(output);
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

StagedDataset::~StagedDataset() {
  close();
}

GDALDataset* StagedDataset::create(const std::string& driver, int width, int height, int bands,
                                   GDALDataType type, CSLConstList options) {
  use_gdal_driver(driver);
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver.c_str());
  if (!d) throw Error("GDAL has no driver '" + driver + "'");
  const std::string name = fs::path(output_).filename().string();
  ds_ = d->Create(staged_->path(name).c_str(), width, height, bands, type,
                  const_cast<char**>(options));
  if (!ds_) fail("cannot create '" + output_ + "' as " + driver);
  return ds_;
}

void StagedDataset::close() {
  if (ds_) GDALClose(ds_);
  ds_ = nullptr;
}

void StagedDataset::fail(const std::string& what) {
  const std::string m = with_gdal_message(what);
  close();
  staged_.reset();
  throw Error(m);
}

void StagedDataset::finish() {
  CPLErrorReset();
  close();
  if (CPLGetLastErrorType() == CE_Failure) fail("cannot finish '" + output_ + "'");
  try {
    staged_->commit();
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

}  // namespace gis
