// The outline of the data the contours were drawn from: the source raster's valid-data
// polygon that isocheck-import --outline keeps in the dataset's sidecar, as its
// "outline" entry (a list of rings, each a list of [longitude, latitude] pairs). An end
// of a contour on it ends where the data end, not in the open.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dataset/json_value.h"
#include "report/report_view.h"
#include "report/segment_shapes.h"

class DataOutline {
 public:
  // The rings in degrees, each [lon, lat] pairs.
  // cell: the source raster's pixel in degrees of latitude (0 for polygons): the outline
  // runs along pixel edges, contours between pixel centres, so ends lie up to about a
  // pixel inside it.
  DataOutline(const std::vector<std::vector<PixelPoint>>& rings_lonlat, double cell,
              const ReportView& view);

  // Pixels from p (pixels of the view) to the nearest edge of the outline.
  double distance(const PixelPoint& p) const;
  // Whether the stretch a..b (pixels of the view) meets the outline: it runs through
  // where there are no data, or along their edge.
  bool meets(const PixelPoint& a, const PixelPoint& b) const;
  // The source's pixel in pixels of the view (0 when not known).
  double cell_pixels() const { return cell_pixels_; }

 private:
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<std::vector<PixelPoint>> rings_;
  std::vector<Box> boxes_;
  double cell_pixels_ = 0;
};

// The sidecar's "outline" entry as rings of [lon, lat]; throws std::runtime_error when
// it is there but not a list of rings.
std::vector<std::vector<PixelPoint>> outline_rings(const JsonValue& entry);
// The rings as the sidecar's "outline" entry.
JsonValue outline_entry(const std::vector<std::vector<PixelPoint>>& rings_lonlat);

// The outline a sidecar keeps; nothing when it keeps none. Throws std::runtime_error
// when the entry is damaged.
std::optional<DataOutline> sidecar_outline(const JsonValue& sidecar, const ReportView& view);
