// WGS 84 longitude/latitude into another coordinate system, for writing a dataset back
// in its source's CRS. x stays the first axis of the target in the traditional GIS
// order (easting, or longitude) whatever the CRS's own axis order.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "gis/feature_writer.h"

namespace gis {

class LonLatTransform {
 public:
  // srs: anything OGRSpatialReference::SetFromUserInput takes. Throws gis::Error for an
  // unknown CRS or one WGS 84 cannot be transformed to.
  explicit LonLatTransform(const std::string& srs);
  ~LonLatTransform();
  LonLatTransform(const LonLatTransform&) = delete;
  LonLatTransform& operator=(const LonLatTransform&) = delete;

  // Whether the target is WGS 84 longitude/latitude itself (points stay as they are).
  bool identity() const;
  // The target's name, as its definition gives it.
  const std::string& name() const;
  // In place; throws gis::Error when a point cannot be transformed.
  void apply(std::span<XY> points) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gis
