/*
 * Transforms WGS 84 points into a chosen coordinate system. The constructor resolves the
 * definition and builds a transformation, or leaves none when the target equals WGS 84, in which
 * case apply() returns at once. Otherwise apply() works through buffers kept in Impl, so although
 * it is const, calls on one object must not run at the same time.
 */
#include "gis/lon_lat_transform.h"

#include <ogr_spatialref.h>

#include <vector>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"

namespace gis {

struct LonLatTransform::Impl {
  OGRCoordinateTransformation* transform = nullptr;  // nullptr: the identity
  std::string name;
  std::vector<double> xs, ys;
  ~Impl() {
    if (transform) OGRCoordinateTransformation::DestroyCT(transform);
  }
};

LonLatTransform::LonLatTransform(const std::string& srs) : impl_(std::make_unique<Impl>()) {
  use_gdal();
  OGRSpatialReference target;
  if (target.SetFromUserInput(srs.c_str()) != OGRERR_NONE) {
    throw Error(with_gdal_message("unknown coordinate system '" + srs + "'"));
  }
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // Set before the transformation is created, because the error below uses it. The caller's text
  // serves when the definition has no name.
  impl_->name = target.GetName() ? target.GetName() : srs;
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const char* const same[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
  if (target.IsSame(&wgs84, same)) return;
  impl_->transform = OGRCreateCoordinateTransformation(&wgs84, &target);
  if (!impl_->transform) {
    throw Error(with_gdal_message("cannot transform from WGS 84 to '" + impl_->name + "'"));
  }
}

LonLatTransform::~LonLatTransform() = default;

bool LonLatTransform::identity() const { return impl_->transform == nullptr; }

const std::string& LonLatTransform::name() const { return impl_->name; }

void LonLatTransform::apply(std::span<XY> points) const {
  if (!impl_->transform || points.empty()) return;
  Impl& t = *impl_;
  t.xs.resize(points.size());
  t.ys.resize(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    t.xs[k] = points[k].x;
    t.ys[k] = points[k].y;
  }
  // The flags let the error name the point, counted from 1: index 0 is reported as point 1.
  std::vector<int> ok(points.size(), 0);
  if (!t.transform->Transform(static_cast<int>(points.size()), t.xs.data(), t.ys.data(), nullptr,
                              ok.data())) {
    throw Error(with_gdal_message("cannot transform the points to '" + t.name + "'"));
  }
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (!ok[k]) {
      throw Error("point " + std::to_string(k + 1) + " cannot be transformed to '" + t.name + "'");
    }
    // Written back one by one, so if the third point failed, the first two already hold target
    // coordinates when the exception leaves.
    points[k] = {t.xs[k], t.ys[k]};
  }
}

}  // namespace gis
