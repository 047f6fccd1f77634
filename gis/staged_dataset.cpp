/*
 * Takes one GDAL dataset from a staged path to its final place, turning failures into gis::Error.
 * The constructor reads the CRS and stages the output with its side files, create() opens the
 * dataset, close_checked() flushes it, and commit() moves the files. commit() does not close the
 * dataset, so close_checked() has to come first.
 */
#include "gis/staged_dataset.h"

#include <filesystem>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "gis/output_files.h"
#include "host/interrupt_hold.h"

namespace gis {

namespace fs = std::filesystem;

StagedDataset::StagedDataset(const std::string& output, const std::string& driver,
                             bool overwrite, const std::string& srs,
                             const std::vector<std::string>& also)
    : output_(output), driver_(driver) {
  use_gdal_driver(driver);
  if (srs_.SetFromUserInput(srs.c_str()) != OGRERR_NONE) {
    throw Error(with_gdal_message("unknown coordinate system '" + srs + "'"));
  }
  // Keeps x as longitude and y as latitude even for a CRS such as EPSG:4326, whose own definition
  // puts latitude first.
  srs_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  try {
    std::vector<std::string> names = side_files(driver, output);
    names.insert(names.end(), also.begin(), also.end());
    staged_.emplace(output, overwrite, std::move(names));
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

StagedDataset::~StagedDataset() {
  // Runs before the members are destroyed, so GDAL lets go of its file before staged_ goes.
  close();
}

std::string StagedDataset::staged_path() {
  return staged_->path(fs::path(output_).filename().string()).string();
}

GDALDataset* StagedDataset::create(int width, int height, int bands, GDALDataType type,
                                   CSLConstList options) {
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver_.c_str());
  if (!d) throw Error("GDAL has no driver '" + driver_ + "'");
  ds_ = d->Create(staged_path().c_str(), width, height, bands, type, const_cast<char**>(options));
  if (!ds_) fail("cannot create '" + output_ + "' as " + driver_);
  return ds_;
}

void StagedDataset::close() {
  if (ds_) GDALClose(ds_);
  // Nulling the pointer makes a repeated close harmless, as when the destructor follows
  // close_checked().
  ds_ = nullptr;
}

void StagedDataset::fail(const std::string& what) {
  // GDAL's message names the staged file: the user knows the output by its own name.
  std::string m = with_gdal_message(what);
  // Read now, since staged_path() needs staged_, which is reset below.
  const std::string staged = staged_path();
  for (std::size_t at; (at = m.find(staged)) != std::string::npos;) {
    m.replace(at, staged.size(), output_);
  }
  close();
  staged_.reset();
  throw Error(m);
}

void StagedDataset::close_checked() {
  // The drivers report a failed write of their last buffers only through the error
  // state of the close.
  CPLErrorReset();
  close();
  if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
    fail("cannot finish '" + output_ + "'");
  }
}

void StagedDataset::commit() {
  try {
    staged_->commit();
  } catch (const host::Interrupted&) {
    throw;
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

}  // namespace gis
