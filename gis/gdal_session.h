// GDAL started once per process (drivers registered, its messages kept instead of printed)
// and its last message read back for ours. Included only inside gis/.
#pragma once

#include <string>

namespace gis {

// Registers every driver on first use; later calls do nothing.
void use_gdal();

// GDAL's last error message, or "" when it gave none; cleared by the call.
std::string gdal_message();

// "what" followed by ": " and GDAL's message when there is one.
std::string with_gdal_message(const std::string& what);

}  // namespace gis
