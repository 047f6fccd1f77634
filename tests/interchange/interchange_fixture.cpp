/*
 * Writes the vector and raster sources of the interchange tests through GDAL, runs the import and
 * export programs as separate processes, and works out geographic positions from UTM ones. Both
 * writers register GDAL's drivers themselves, so a test needs no set-up, and close the dataset
 * before returning, so that the next process finds a finished file. The UTM conversion is plain
 * arithmetic without PROJ, which gives tests expected positions that do not come from the library
 * the programs use.
 */
#include "tests/interchange/interchange_fixture.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

// A feature's values are matched to fields by position, not by name, so both lists must keep the
// same order.
void write_vector(const std::string& path, const std::string& driver, const std::string& srs,
                  const std::vector<VectorField>& fields,
                  const std::vector<VectorFeature>& features, const std::string& layer) {
  GDALAllRegister();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver.c_str());
  if (!d) throw std::runtime_error("no driver " + driver);
  GDALDataset* ds = d->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!ds) throw std::runtime_error("cannot create " + path);
  OGRSpatialReference ref;
  if (!srs.empty()) {
    ref.SetFromUserInput(srs.c_str());
    // Keeps x as longitude and y as latitude: EPSG:4326 itself puts latitude first, but the tests'
    // WKT says "10 45" for 10 E 45 N.
    ref.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  }
  // Without a name the layer takes the file's stem, so c.shp holds layer 'c'.
  const std::string name = layer.empty() ? std::filesystem::path(path).stem().string() : layer;
  OGRLayer* l = ds->CreateLayer(name.c_str(), srs.empty() ? nullptr : &ref, wkbUnknown, nullptr);
  for (const VectorField& f : fields) {
    OGRFieldDefn defn(f.name.c_str(), static_cast<OGRFieldType>(f.ogr_type));
    l->CreateField(&defn);
  }
  // One transaction for all features spares a database format such as GeoPackage a commit for
  // each. The result is not looked at, as some drivers have no transactions.
  ds->StartTransaction();
  for (const VectorFeature& f : features) {
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(l->GetLayerDefn()));
    for (std::size_t i = 0; i < f.values.size(); ++i) {
      // An empty text leaves the field unset, which differs from storing an empty string. OGR
      // converts other text to the field's type, "100" to the number 100 in a real field.
      if (!f.values[i].empty()) feature->SetField(static_cast<int>(i), f.values[i].c_str());
    }
    if (!f.wkt.empty()) {
      OGRGeometry* g = nullptr;
      if (OGRGeometryFactory::createFromWkt(f.wkt.c_str(), nullptr, &g) != OGRERR_NONE) {
        throw std::runtime_error("bad WKT " + f.wkt.substr(0, 60));
      }
      // The feature takes ownership of g, so it must not be freed here.
      feature->SetGeometryDirectly(g);
    }
    if (l->CreateFeature(feature.get()) != OGRERR_NONE) throw std::runtime_error("feature");
  }
  ds->CommitTransaction();
  // Closing flushes what the driver still holds and frees the dataset along with its layers.
  GDALClose(ds);
}

void write_dem(const std::string& path, const std::string& srs, int width, int height,
               const std::array<double, 6>& gt, double (*value)(double x, double y)) {
  GDALAllRegister();
  GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), width, height, 1, GDT_Float32, nullptr);
  // SetGeoTransform may want a pointer to non-const doubles, hence the copy.
  std::array<double, 6> g = gt;
  ds->SetGeoTransform(g.data());
  OGRSpatialReference ref;
  ref.SetFromUserInput(srs.c_str());
  ds->SetSpatialRef(&ref);
  std::vector<float> row(static_cast<std::size_t>(width));
  // One row is computed and written at a time, from the top. With an origin of 480000, 5020000 and
  // cells of 100 by -100, the first value is taken at 480050, 5019950. The rotation terms gt[2]
  // and gt[4] do not enter, so they must be 0.
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // Cell centres, as gdal_contour samples them.
      const double x = gt[0] + (i + 0.5) * gt[1], y = gt[3] + (j + 0.5) * gt[5];
      row[static_cast<std::size_t>(i)] = static_cast<float>(value(x, y));
    }
    if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, j, width, 1, row.data(), width, 1, GDT_Float32,
                                       0, 0, nullptr) != CE_None) {
      throw std::runtime_error("cannot write " + path);
    }
  }
  GDALClose(ds);
}

RunResult run_import(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{ISOCHECK_IMPORT};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv, {.cwd = cwd});
}

RunResult run_export(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{ISOCHECK_EXPORT};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv, {.cwd = cwd});
}

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // The directory iterator gives no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::array<double, 2> utm_to_lat_lon(double easting, double northing, int zone) {
  const double a = 6378137.0, f = 1 / 298.257223563, k0 = 0.9996;
  const double e2 = f * (2 - f), ep2 = e2 / (1 - e2);
  // Undoes the scale on the central meridian, giving the distance from the equator along it; mu
  // and phi1 turn that into the latitude at which the meridian has this length. No false northing
  // is taken off, so southern positions would come out wrong.
  const double M = northing / k0;
  const double mu = M / (a * (1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256));
  const double e1 = (1 - std::sqrt(1 - e2)) / (1 + std::sqrt(1 - e2));
  const double phi1 = mu + (3 * e1 / 2 - 27 * std::pow(e1, 3) / 32) * std::sin(2 * mu) +
                      (21 * e1 * e1 / 16 - 55 * std::pow(e1, 4) / 32) * std::sin(4 * mu) +
                      (151 * std::pow(e1, 3) / 96) * std::sin(6 * mu) +
                      (1097 * std::pow(e1, 4) / 512) * std::sin(8 * mu);
  const double s = std::sin(phi1), c = std::cos(phi1), t = std::tan(phi1);
  const double C1 = ep2 * c * c, T1 = t * t;
  const double N1 = a / std::sqrt(1 - e2 * s * s);
  const double R1 = a * (1 - e2) / std::pow(1 - e2 * s * s, 1.5);
  // The distance from the central meridian as a fraction of the radius of curvature N1. At easting
  // 500000 it is 0, both corrections vanish and the latitude is phi1 itself.
  const double D = (easting - 500000.0) / (N1 * k0);
  const double lat =
      phi1 - (N1 * t / R1) *
                 (D * D / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2) * std::pow(D, 4) / 24 +
                  (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2 - 3 * C1 * C1) *
                      std::pow(D, 6) / 720);
  const double lon =
      (D - (1 + 2 * T1 + C1) * std::pow(D, 3) / 6 +
       (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2 + 24 * T1 * T1) * std::pow(D, 5) / 120) /
      c;
  const double deg = 180 / M_PI;
  // Latitude comes first, the reverse of x, y order. The zone gives the central meridian: 32 * 6 -
  // 183 = 9 degrees east.
  return {lat * deg, zone * 6 - 183 + lon * deg};
}
