#include "gis/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>

namespace gis {

void use_gdal() {
  static const bool started = [] {
    // Errors come back to the caller as our own messages; the quiet handler still keeps
    // the last one for CPLGetLastErrorMsg.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    GDALAllRegister();
    return true;
  }();
  (void)started;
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
