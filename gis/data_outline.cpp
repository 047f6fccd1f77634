/*
 * Turns a raster's valid pixels or a vector source's polygons into one flat list of rings in
 * longitude and latitude. A raster is first polygonized from its first band's mask into a layer in
 * memory, and each polygon found is simplified. Vector layers are read as they stand. Both paths
 * end in add_rings, which flattens nested geometries and reprojects point by point with the
 * transformation to_wgs84 built.
 */
#include "gis/data_outline.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"

namespace gis {

namespace {

struct Closer {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, Closer>;

struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const {
    OGRCoordinateTransformation::DestroyCT(t);
  }
};

// The rings of a polygon or multipolygon, into WGS 84; gt, when given, first takes
// pixel coordinates into the raster's own.
void add_rings(const OGRGeometry* g, OGRCoordinateTransformation* to_wgs84, const double* gt,
               std::vector<std::vector<XY>>& out) {
  if (g == nullptr) return;
  // Flattening drops the Z and M variants of the type, so a polygon with heights still matches.
  const auto flat = wkbFlatten(g->getGeometryType());
  if (flat == wkbMultiPolygon || flat == wkbGeometryCollection) {
    for (const OGRGeometry* part : *g->toGeometryCollection()) add_rings(part, to_wgs84, gt, out);
    return;
  }
  if (flat != wkbPolygon) return;
  for (const OGRLinearRing* ring : *g->toPolygon()) {
    std::vector<XY> pts;
    for (const OGRPoint& p : *ring) {
      double x = p.getX(), y = p.getY();
      if (gt != nullptr) {
        const double px = x, py = y;
        // Both lines need the untouched pixel position, hence px and py. With gt {500000, 10, 0,
        // 4000000, 0, -10}, pixel corner (3, 2) becomes (500030, 3999980).
        x = gt[0] + px * gt[1] + py * gt[2];
        y = gt[3] + px * gt[4] + py * gt[5];
      }
      if (to_wgs84 != nullptr && !to_wgs84->Transform(1, &x, &y))
        throw Error("the outline's point " + std::to_string(p.getX()) + " " +
                    std::to_string(p.getY()) + " cannot be turned into latitude and longitude");
      pts.push_back({x, y});
    }
    if (pts.size() >= 2) out.push_back(std::move(pts));
  }
}

std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> to_wgs84(
    const OGRSpatialReference* from) {
  // A null result means that points pass through unchanged: the source has no CRS, or is WGS 84
  // already.
  if (from == nullptr) return nullptr;
  OGRSpatialReference source(*from), wgs84;
  // Keeps x as longitude on both sides; EPSG:4326's own axis order puts latitude first.
  source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  wgs84.importFromEPSG(4326);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (source.IsSame(&wgs84)) return nullptr;
  std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> t(
      OGRCreateCoordinateTransformation(&source, &wgs84));
  if (!t) throw Error(with_gdal_message("the outline's coordinate system has no way to WGS 84"));
  return t;
}

}  // namespace

DataOutline read_data_outline(const std::string& path) {
  use_gdal();
  DatasetPtr ds(
      GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds) throw Error(with_gdal_message("cannot open the outline '" + path + "'"));
  DataOutline out;
  // A source with both bands and layers counts as a raster, and its layers are not read.
  if (ds->GetRasterCount() > 0) {
    GDALRasterBand* band = ds->GetRasterBand(1);
    GDALRasterBand* mask = band->GetMaskBand();
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("Memory");
    if (memory == nullptr) throw Error("GDAL has no Memory driver for the outline");
    DatasetPtr traced(memory->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    const OGRSpatialReference* srs = ds->GetSpatialRef();
    OGRLayer* layer =
        traced->CreateLayer("outline", const_cast<OGRSpatialReference*>(srs), wkbPolygon, nullptr);
    OGRFieldDefn value("valid", OFTInteger);
    layer->CreateField(&value);
    // A mask band without a dataset has no georeference: the tracing is in pixels.
    const bool in_pixels = mask->GetDataset() == nullptr;
    // The mask serves as both values and mask, so its zero pixels yield no polygon.
    if (GDALPolygonize(mask, mask, layer, 0, nullptr, nullptr, nullptr) != CE_None)
      throw Error(with_gdal_message("cannot trace the valid data of '" + path + "'"));
    double gt[6] = {0, 1, 0, 0, 0, -1};
    ds->GetGeoTransform(gt);
    const double pixel = std::fabs(gt[1]);
    const auto transform = to_wgs84(srs);
    // A pixel's size in degrees of latitude, about.
    out.cell = pixel;
    // A projected 30 m pixel gives 30 / 111320, about 0.00027 degrees; otherwise the pixel width
    // stands as it is.
    if (srs != nullptr && srs->IsProjected()) out.cell = pixel / 111320.0;
    layer->ResetReading();
    for (const auto& f : *layer) {
      const OGRGeometry* g = f->GetGeometryRef();
      if (g == nullptr) continue;
      // Simplified before reprojection, because the tolerance is in the traced units: half of one
      // pixel, or half the pixel's width in the CRS. If GDAL returns null, the unsimplified
      // polygon is used.
      const std::unique_ptr<OGRGeometry> simple(
          g->SimplifyPreserveTopology(in_pixels ? 0.5 : pixel * 0.5));
      add_rings(simple ? simple.get() : g, transform.get(), in_pixels ? gt : nullptr, out.rings);
    }
  } else {
    for (OGRLayer* layer : ds->GetLayers()) {
      // Layers of one source may differ in CRS, so each gets its own transformation.
      const auto transform = to_wgs84(layer->GetSpatialRef());
      for (const auto& f : *layer)
        add_rings(f->GetGeometryRef(), transform.get(), nullptr, out.rings);
    }
  }
  if (out.rings.empty()) throw Error("'" + path + "' holds no outline (no valid data, no polygon)");
  return out;
}

}  // namespace gis
