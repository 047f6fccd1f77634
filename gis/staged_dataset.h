// What every gis/ writer shares: the output held and refused when it exists (unless
// replacing it was asked for), its CRS read, the GDAL dataset created in a staging
// folder beside it, then either closed, checked and moved into place, or on any failure
// closed and removed, the error carrying GDAL's own message. Included only inside gis/.
#pragma once

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <optional>
#include <string>
#include <vector>

#include "host/staged_output.h"

namespace gis {

class StagedDataset {
 public:
  // Throws gis::Error for an existing output (without overwrite), an output another
  // run holds, or an unknown CRS.
  // also: more files of the same output, beside the driver's own side files.
  StagedDataset(const std::string& output, const std::string& driver, bool overwrite,
                const std::string& srs, const std::vector<std::string>& also = {});
  ~StagedDataset();
  StagedDataset(const StagedDataset&) = delete;
  StagedDataset& operator=(const StagedDataset&) = delete;

  // Creates the staged file with the driver (as GDALDriver::Create); throws on failure.
  GDALDataset* create(int width, int height, int bands, GDALDataType type, CSLConstList options);
  GDALDataset* dataset() const { return ds_; }
  OGRSpatialReference& srs() { return srs_; }
  const std::string& output() const { return output_; }
  const std::string& driver() const { return driver_; }
  // The staged file's path, for reopening it once closed.
  std::string staged_path();
  host::StagedOutput& staged() { return *staged_; }

  // Closes and removes everything staged; throws gis::Error("what: GDAL's message").
  [[noreturn]] void fail(const std::string& what);
  // Closes the dataset, the driver's own close status checked; throws gis::Error.
  void close_checked();
  // Moves the closed output's files into place; throws gis::Error (host::Interrupted
  // when a signal came first).
  void commit();

 private:
  void close();

  std::string output_;
  std::string driver_;
  OGRSpatialReference srs_;
  std::optional<host::StagedOutput> staged_;
  GDALDataset* ds_ = nullptr;
};

}  // namespace gis
