// GDAL started once per process (drivers registered, its messages kept instead of printed)
// and its last message read back for ours. Included only inside gis/.
#pragma once

#include <string>

namespace gis {

// GDAL's messages kept for ours instead of printed; both calls below do it too.
void quiet_gdal();

// Registers every driver on first use; later calls do nothing.
void use_gdal();

// Makes the driver of this name available. GTiff alone is registered by itself, which
// spares a program that writes only rasters most of GDAL's start-up (loading and
// registering every driver); any other name registers them all.
void use_gdal_driver(const std::string& name);

// GDAL's last error message, or "" when it gave none; cleared by the call.
std::string gdal_message();

// "what" followed by ": " and GDAL's message when there is one.
std::string with_gdal_message(const std::string& what);

}  // namespace gis
