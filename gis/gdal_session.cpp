#include "gis/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_frmts.h>

namespace gis {

void quiet_gdal() {
  static const bool quiet = [] {
    // Errors come back to the caller as our own messages; the quiet handler still keeps
    // the last one for CPLGetLastErrorMsg.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return true;
  }();
  (void)quiet;
}

void use_gdal() {
  static const bool started = [] {
    quiet_gdal();
    GDALAllRegister();
    return true;
  }();
  (void)started;
}

void use_gdal_driver(const std::string& name) {
  quiet_gdal();
  if (GDALGetDriverByName(name.c_str()) != nullptr) return;
  if (name == "GTiff") {
    GDALRegister_GTiff();
  } else {
    use_gdal();
  }
}

std::string gdal_message() {
  std::string m = CPLGetLastErrorMsg();
  CPLErrorReset();
  return m;
}

std::string with_gdal_message(const std::string& what) {
  const std::string m = gdal_message();
  return m.empty() ? what : what + ": " + m;
}

}  // namespace gis
