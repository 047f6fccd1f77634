// The findings as points with their attributes through the gis/ layer (a GeoPackage, or
// any vector format the output's extension or the format names), to open over the
// contours in a GIS. The fields are the CSV's columns, NULL where a finding has no value.
#pragma once

#include <string>

#include "report/findings.h"

// Replaces an existing output. False with error set (GDAL's message) on failure.
bool write_findings_layer(const std::string& path, const std::string& format,
                          const FindingList& found, std::string& error);
