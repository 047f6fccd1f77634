// What every gis/ writer shares: the output refused when it exists (unless replacing it
// was asked for), its CRS read, the GDAL dataset created in a staging folder beside it,
// then either closed and moved into place, or on any failure closed and removed, the
// error carrying GDAL's own message. Included only inside gis/.
#pragma once

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <optional>
#include <string>

#include "host/staged_output.h"

namespace gis {

class StagedDataset {
 public:
  // Throws gis::Error for an existing output (without overwrite) or an unknown CRS.
  StagedDataset(const std::string& output, bool overwrite, const std::string& srs);
  ~StagedDataset();
  StagedDataset(const StagedDataset&) = delete;
  StagedDataset& operator=(const StagedDataset&) = delete;

  // Creates the staged file with the driver (as GDALDriver::Create); throws on failure.
  GDALDataset* create(const std::string& driver, int width, int height, int bands,
                      GDALDataType type, CSLConstList options);
  GDALDataset* dataset() const { return ds_; }
  OGRSpatialReference& srs() { return srs_; }
  const std::string& output() const { return output_; }

  // Closes and removes everything staged; throws gis::Error("what: GDAL's message").
  [[noreturn]] void fail(const std::string& what);
  // Closes the dataset and moves its files into place; throws gis::Error on failure.
  void finish();

 private:
  void close();

  std::string output_;
  OGRSpatialReference srs_;
  std::optional<host::StagedOutput> staged_;
  GDALDataset* ds_ = nullptr;
};

}  // namespace gis
