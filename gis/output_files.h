// The files a GDAL driver writes besides the one named: they belong to the output, so
// an existing one counts as the output existing, and an overwrite replaces the whole
// set (a stale index of an older shapefile does not outlive it). Included only inside
// gis/.
#pragma once

#include <string>
#include <vector>

namespace gis {

// The other file names, in output's folder, that the driver may write for output.
std::vector<std::string> side_files(const std::string& driver, const std::string& output);

}  // namespace gis
