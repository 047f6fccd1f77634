#include "gridrun/grid_parameters.h"

GridParameters start_parameters(const MapFrame& frame, GridSpacing spacing) {
  GridParameters p;
  p.ul_lat = frame.maxlat;
  p.ul_lon = frame.minlon;
  p.lr_lat = frame.minlat;
  p.lr_lon = frame.maxlon;
  // Products in float, as the frame's coefficients are.
  p.del_lat = -(static_cast<float>(spacing.gy) * frame.a1);
  p.del_lon = static_cast<float>(spacing.gx) * frame.b1;
  return p;
}
