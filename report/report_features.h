// The findings as features with their attributes through the gis/ layer (a GeoPackage,
// or any vector format the output's extension or the format names), to open over the
// contours in a GIS: a finding of a profile as the piece of its line, the others as
// points (every one a point in a format of one geometry type). The fields are the CSV's
// columns, NULL where a finding has no value.
#pragma once

#include <memory>
#include <string>

#include "gis/feature_writer.h"
#include "report/findings.h"

// Refuses, before any work, an output whose format cannot hold points or writes no
// file. Throws gis::Error.
void check_findings_layer(const std::string& path, const std::string& format);

// Writes and checks the layer, replacing an existing output once committed (through
// the writer's staged()). Throws gis::Error (GDAL's message).
std::unique_ptr<gis::FeatureWriter> stage_findings_layer(const std::string& path,
                                                         const std::string& format,
                                                         const FindingList& found);
