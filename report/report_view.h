// The view the report checks: the frame the program would show (the whole dataset at
// start-up, or a box as a zoom frames it) on one of its screens, the rows and columns
// cut as profiles, and the part of the map the view shows.
#pragma once

#include <vector>

#include "dataset/dataset.h"
#include "dataset/map_frame.h"
#include "report/report_options.h"

struct ReportView {
  MapFrame frame;
  int width = 0, height = 0;       // pixels
  int mode = 0;                    // the kit's graphics mode of that screen
  std::vector<int> rows, columns;  // pixels cut
  std::vector<float> lats, lons;   // their lines, degrees, as Check Lat/Lon take them
  double lat_lo = 0, lat_hi = 0;   // degrees the view shows (within --box when given)
  double lon_lo = 0, lon_hi = 0;
  double lat_per_pixel = 0, lon_per_pixel = 0;  // degrees

  bool shows(double lat, double lon) const {
    return lat >= lat_lo && lat <= lat_hi && lon >= lon_lo && lon <= lon_hi;
  }
};

// Reads the header file for the dataset's frame (ending the program with the reader's
// message when it cannot) and sets the screen size the frame is projected for.
ReportView make_view(const ReportOptions& options, const Dataset& data);
