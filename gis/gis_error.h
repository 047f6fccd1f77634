// The one exception the gis/ layer throws: a message for the user, naming the file and
// what GDAL said about it.
#pragma once

#include <stdexcept>

namespace gis {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace gis
