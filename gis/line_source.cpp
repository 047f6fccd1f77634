/*
 * Opens a vector dataset through GDAL, settles on one layer, a source of Z and a transformation to
 * WGS 84, then turns features into parts on demand. The constructor makes those choices in a fixed
 * order, since the Z search needs the layer and the filters must be in place before real reading
 * starts. After that next() drains a buffer of parts and calls read_feature() when it is empty,
 * which linearises, simplifies, splits and transforms a feature. The state sits in Impl, including
 * the layer's read cursor, so code that reads the layer outside that path has to rewind it.
 */
#include "gis/line_source.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"

namespace gis {

namespace {

// Compared with lower-cased field names, so entries must be lower case. Their order carries no
// weight: find_z walks the layer's fields and takes the first that equals any entry, so a layer
// with the fields Value and ELEV gives Value. The error text in find_z repeats this list and must
// change with it.
constexpr std::array<const char*, 7> Z_NAMES{"elev",  "elevation", "z",    "height",
                                             "level", "contour",   "value"};

std::string lower(std::string s) {
  // The cast matters for names outside ASCII: where char is signed their bytes are negative, and
  // std::tolower is undefined for such values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool holds_lines(OGRwkbGeometryType t) {
  // wkbFlatten drops the Z and M variants, so a 3-D line string lands on the same case as a 2-D
  // one.
  switch (wkbFlatten(t)) {
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
      return true;
    default:
      return false;
  }
}

// Kept apart from holds_lines so that choose_layer can prefer a layer of lines to one of polygons.
bool holds_rings(OGRwkbGeometryType t) {
  switch (wkbFlatten(t)) {
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
      return true;
    default:
      return false;
  }
}

// The layer's geometry type, or for a layer of mixed kinds its first geometry's.
OGRwkbGeometryType layer_kind(OGRLayer* layer) {
  OGRwkbGeometryType t = layer->GetGeomType();
  if (wkbFlatten(t) != wkbUnknown) return t;
  // Features without a geometry are passed over. When none has one, t stays the unknown type,
  // which neither holds_lines nor holds_rings accepts.
  for (OGRFeatureUniquePtr f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
    if (const OGRGeometry* g = f->GetGeometryRef()) {
      t = g->getGeometryType();
      break;
    }
  }
  // The loop has consumed features; without the rewind the next reader of this layer would miss
  // them.
  layer->ResetReading();
  return t;
}

// GeoPackage's stand-ins for "no coordinate system" (srs_id 0 and -1).
bool undefined_srs(const OGRSpatialReference* srs) {
  // The name itself may be null, so it is tested before the comparisons. A null srs counts as
  // undefined too.
  const char* name = srs ? srs->GetName() : nullptr;
  return !srs || (name && (std::strcmp(name, "Undefined geographic SRS") == 0 ||
                           std::strcmp(name, "Undefined Cartesian SRS") == 0));
}

std::string field_list(OGRFeatureDefn* defn) {
  std::string s;
  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    s += (i ? ", " : "") + std::string(defn->GetFieldDefn(i)->GetNameRef());
  }
  return s.empty() ? "none" : s;
}

}  // namespace

// Owns ds and transform; layer belongs to ds and dies with it. LineSource's constructor creates
// this object before anything else, so an exception from a later step still closes the dataset and
// destroys the transformation.
struct LineSource::Impl {
  GDALDataset* ds = nullptr;
  OGRLayer* layer = nullptr;
  std::string layer_name;
  int layer_count = 0;
  std::string z_origin;
  std::string z_field;  // "" for the geometry's Z
  std::string crs_wkt, z_unit;
  int z_index = -1;  // field, or -1 for the geometry's Z
  std::int64_t features_read = 0;
  // Applied before the transformation, hence in the source's units; 0 turns it off.
  double simplify = 0;
  OGRCoordinateTransformation* transform = nullptr;
  bool declared = true;  // the source has a CRS (else its coordinates must be geographic)
  std::vector<SourceLine> pending;  // parts of the current feature
  // Parts from next_pending up to pending_count are still to be handed out. The vector pending
  // never shrinks: entries past pending_count are leftovers kept for their buffers, so
  // pending.size() does not tell how many parts the feature has.
  std::size_t next_pending = 0, pending_count = 0;
  std::vector<std::pair<std::string, std::int64_t>> skipped;
  bool skip_failures = false;
  std::vector<std::int64_t> unreadable;
  std::string unreadable_message;

  ~Impl() {
    if (transform) OGRCoordinateTransformation::DestroyCT(transform);
    if (ds) GDALClose(ds);
  }

  void skip(const std::string& reason) {
    for (auto& [r, n] : skipped) {
      if (r == reason) {
        ++n;
        return;
      }
    }
    skipped.emplace_back(reason, 1);
  }

  // A named layer must exist. Without a name the first layer of lines wins, then the first of
  // rings, then layer 0: of points, polygons and lines in that order, the third is taken.
  void choose_layer(const std::string& source, const std::string& wanted) {
    layer_count = ds->GetLayerCount();
    if (!wanted.empty()) {
      layer = ds->GetLayerByName(wanted.c_str());
      if (!layer) {
        std::string names;
        for (int i = 0; i < layer_count; ++i) {
          names += (i ? ", " : "") + std::string(ds->GetLayer(i)->GetName());
        }
        throw Error("'" + source + "' has no layer '" + wanted + "' (layers: " + names + ")");
      }
    } else if (layer_count == 0) {
      throw Error("'" + source + "' holds no layers");
    } else {
      std::vector<OGRwkbGeometryType> kinds;
      // Worked out once per layer, because layer_kind may have to read features and the kinds are
      // looked at in two passes.
      for (int i = 0; i < layer_count; ++i) kinds.push_back(layer_kind(ds->GetLayer(i)));
      for (auto wanted_kind : {holds_lines, holds_rings}) {
        // The test of layer ends both passes at the first match, so the pass for rings does
        // nothing once lines are found.
        for (int i = 0; i < layer_count && !layer; ++i) {
          if (wanted_kind(kinds[static_cast<std::size_t>(i)])) layer = ds->GetLayer(i);
        }
      }
      if (!layer) layer = ds->GetLayer(0);
    }
    layer_name = layer->GetName();
  }

  // Needs the chosen layer. It leaves either z_index at 0 or more with the field's name in
  // z_field, or z_index at -1 with z_field empty; read_feature and add_parts tell the two cases
  // apart by z_index.
  void find_z(const std::string& wanted) {
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    if (!wanted.empty()) {
      z_index = defn->GetFieldIndex(wanted.c_str());
      if (z_index < 0) {
        throw Error("layer '" + layer_name + "' has no field '" + wanted +
                    "' (fields: " + field_list(defn) + ")");
      }
      // GetFieldIndex ignores case, so the name is read back to report the layer's own spelling
      // rather than the option's.
      z_field = defn->GetFieldDefn(z_index)->GetNameRef();
      z_origin = "field '" + z_field + "'";
      return;
    }
    for (int i = 0; i < defn->GetFieldCount() && z_index < 0; ++i) {
      const std::string name = lower(defn->GetFieldDefn(i)->GetNameRef());
      for (const char* n : Z_NAMES) {
        if (name == n) z_index = i;
      }
    }
    if (z_index >= 0) {
      z_field = defn->GetFieldDefn(z_index)->GetNameRef();
      z_origin = "field '" + z_field + "'";
      return;
    }
    // One type stands for the whole layer here. read_feature still checks every feature it reads,
    // so a 2-D one in a layer that passes is skipped as having no Z value.
    if (!wkbHasZ(layer_kind(layer))) {
      throw Error("layer '" + layer_name +
                  "' has no Z: no field elev, elevation, z, height, level, contour or value, "
                  "and its lines are 2-D; give the field with -a (fields: " +
                  field_list(defn) + ")");
    }
    z_origin = "the geometry";
  }

  void prepare_transform(const std::string& s_srs) {
    OGRSpatialReference given;
    const OGRSpatialReference* from = layer->GetSpatialRef();
    if (!s_srs.empty()) {
      if (given.SetFromUserInput(s_srs.c_str()) != OGRERR_NONE) {
        throw Error(with_gdal_message("-s_srs: unknown coordinate system '" + s_srs + "'"));
      }
      from = &given;
    }
    // Without a transformation, coordinates go out as they are, and declared makes finish_parts
    // explain an impossible longitude or latitude as a missing coordinate system.
    if (undefined_srs(from)) {
      declared = false;
      return;
    }
    // A copy, because the axis order is changed next and the layer's own object must stay as it
    // is.
    OGRSpatialReference source = *from;
    // Puts longitude or easting first. Left to its authority's order, EPSG:4326 has latitude
    // first, and x and y would be exchanged.
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    char* wkt = nullptr;
    const char* const wkt2[] = {"FORMAT=WKT2_2019", nullptr};
    if (source.exportToWkt(&wkt, wkt2) == OGRERR_NONE && wkt) crs_wkt = wkt;
    // The text is allocated by GDAL and has to be freed with its own function, also when the
    // export failed.
    CPLFree(wkt);
    // Only a vertical CRS says what the levels are measured in.
    if (source.IsCompound() || source.IsVertical()) {
      const char* unit = nullptr;
      // The unit's name belongs to source, so it is copied into z_unit before source goes out of
      // scope.
      source.GetTargetLinearUnits("VERT_CS", &unit);
      if (unit) z_unit = unit;
    }
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // Lets definitions that differ just in axis order count as the same, which is sound because
    // both sides have been set to longitude first.
    const char* const same[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
    if (source.IsSame(&wgs84, same)) return;  // no transformation: coordinates stay exact
    transform = OGRCreateCoordinateTransformation(&source, &wgs84);
    if (!transform) {
      throw Error(
          with_gdal_message("cannot transform from the source's coordinate system to "
                            "WGS 84"));
    }
  }

  // Appends the parts of g to pending (false when g holds no line).
  bool add_parts(const OGRGeometry* g, std::int64_t fid, double z) {
    const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
    if (t == wkbLineString || t == wkbLinearRing) {
      const OGRSimpleCurve* c = g->toSimpleCurve();
      if (c->getNumPoints() == 0) return false;
      // Grows when all kept slots are in use, otherwise reuses an old one. A reused slot still
      // holds earlier values, so points, z and fid must all be set below.
      if (pending_count == pending.size()) pending.emplace_back();
      SourceLine& line = pending[pending_count++];
      line.points.resize(static_cast<std::size_t>(c->getNumPoints()));
      // GDAL writes straight into the XY array as pairs of doubles, x then y. The assertion
      // notices a change of size but not of member order, so XY has to keep that order.
      static_assert(sizeof(XY) == sizeof(OGRRawPoint));
      c->getPoints(reinterpret_cast<OGRRawPoint*>(line.points.data()));
      // One Z serves the whole part: without a field, vertices at 10, 11 and 12 give 10.
      line.z = z_index >= 0 ? z : c->getZ(0);
      line.fid = fid;
      return true;
    }
    // Multi-part types are subclasses of the geometry collection, while a polygon is not and needs
    // its own branch. A collection of one line and a polygon with a hole gives three parts; a
    // point matches no branch and gives false.
    bool any = false;
    if (t == wkbPolygon) {
      // The |= is deliberate: || would stop calling add_parts after the first ring that succeeds
      // and lose the others.
      for (const OGRLinearRing* ring : *g->toPolygon()) any |= add_parts(ring, fid, z);
    } else if (OGR_GT_IsSubClassOf(t, wkbGeometryCollection)) {
      for (const OGRGeometry* part : *g->toGeometryCollection()) any |= add_parts(part, fid, z);
    }
    return any;
  }

  // The Z field's value; false when the feature has none.
  bool field_z(const OGRFeature& f, double& z) const {
    if (!f.IsFieldSetAndNotNull(z_index)) return false;
    const OGRFieldType type = f.GetFieldDefnRef(z_index)->GetType();
    if (type == OFTInteger || type == OFTInteger64 || type == OFTReal) {
      z = f.GetFieldAsDouble(z_index);
      return true;
    }
    const char* text = f.GetFieldAsString(z_index);
    char* end = nullptr;
    // The text must be a number as a whole: "12.5 " gives 12.5, but in "12.5 m" the scan stops at
    // the m and the feature counts as having no Z value. "nan" parses and then fails the finite
    // test.
    z = std::strtod(text, &end);
    while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    return end != text && end && *end == '\0' && std::isfinite(z);
  }

  // Reads features until one gives parts; false at the end of the layer.
  bool read_feature() {
    pending_count = next_pending = 0;
    // GDAL's error state is cleared before each read, here and in the loop's step, which every
    // continue passes through. A failure found after a read therefore belongs to that read and not
    // to an earlier feature.
    CPLErrorReset();
    for (OGRFeatureUniquePtr f(layer->GetNextFeature()); f;
         CPLErrorReset(), f.reset(layer->GetNextFeature())) {
      // Counts features that are then skipped as well, so the figure can be set against
      // feature_count().
      ++features_read;
      // GDAL's error of this one feature: the drivers hand out what they could not read
      // as a feature without its geometry.
      if (CPLGetLastErrorType() == CE_Failure) {
        const std::string m = gdal_message();
        if (!skip_failures) {
          throw Error("feature " + std::to_string(f->GetFID()) + " of layer '" + layer_name +
                      "' cannot be read" + (m.empty() ? "" : ": " + m) +
                      " (give --skip-failures to leave such features out)");
        }
        if (unreadable_message.empty()) unreadable_message = m;
        // The cap bounds the list for a badly damaged source; the full number stays under
        // "unreadable" in skipped. With 250 such features the list holds 100 FIDs and the count
        // says 250.
        if (unreadable.size() < 100) unreadable.push_back(f->GetFID());
        skip("unreadable");
        continue;
      }
      OGRGeometry* g = f->GetGeometryRef();
      if (!g) {
        skip("no geometry");
        continue;
      }
      double z = 0;
      if (z_index >= 0 && !field_z(*f, z)) {
        skip("no Z value");
        continue;
      }
      if (z_index < 0 && !g->Is3D()) {
        skip("no Z value");
        continue;
      }
      // At first g belongs to the feature. Linearising and simplifying return new geometries,
      // which owned keeps alive until add_parts has copied their points.
      std::unique_ptr<OGRGeometry> owned;
      if (OGR_GT_IsNonLinear(g->getGeometryType())) {
        owned.reset(g->getLinearGeometry());
        g = owned.get();
      }
      // A plain geometry collection passes neither test, so the lines inside it keep all their
      // vertices.
      if (simplify > 0 &&
          (holds_lines(g->getGeometryType()) || holds_rings(g->getGeometryType()))) {
        OGRGeometry* s = g->SimplifyPreserveTopology(simplify);
        if (s) {
          // The old geometry is freed here, after s has been built from it. When simplification
          // returns null, g stays as it was.
          owned.reset(s);
          g = s;
        }
      }
      if (!add_parts(g, f->GetFID(), z)) {
        const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
        // A line or polygon type that gave no part had no points; other types are counted under
        // their name, such as "Point". As t is flattened, 2-D and 3-D variants share one count.
        skip(holds_lines(t) || holds_rings(t) ? "empty geometry" : OGRGeometryTypeToName(t));
        continue;
      }
      finish_parts(f->GetFID());
      return true;
    }
    // The end of the layer, or a read that failed: never a dataset cut short.
    if (CPLGetLastErrorType() == CE_Failure) {
      throw Error(with_gdal_message("cannot read layer '" + layer_name + "'"));
    }
    return false;
  }

  // Works on the parts add_parts has just filled, before next() can hand any out, so a caller does
  // not receive half of a feature that fails here.
  void finish_parts(std::int64_t fid) {
    for (std::size_t k = 0; k < pending_count; ++k) {
      std::vector<XY>& p = pending[k].points;
      if (transform && !p.empty()) {
        xs.resize(p.size());
        ys.resize(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
          xs[i] = p[i].x;
          ys[i] = p[i].y;
        }
        if (!transform->Transform(static_cast<int>(p.size()), xs.data(), ys.data(), nullptr,
                                  nullptr)) {
          throw Error(
              with_gdal_message("cannot transform feature " + std::to_string(fid) + " to WGS 84"));
        }
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = {xs[i], ys[i]};
      }
      for (const XY& q : p) {
        // Written as a test for what is allowed, so that a NaN, which fails every comparison, is
        // reported too. The limits belong to the range: 180 and -90 pass.
        if (q.x >= -180 && q.x <= 180 && q.y >= -90 && q.y <= 90) continue;
        // Ten significant digits take at most 17 characters, as in -1.234567891e-308, so two
        // numbers, a space and the terminator need 36.
        char at[64];
        std::snprintf(at, sizeof at, "%.10g %.10g", q.x, q.y);
        if (!declared) {
          throw Error("layer '" + layer_name +
                      "' declares no coordinate system and its coordinates are not "
                      "longitudes and latitudes (feature " +
                      std::to_string(fid) + " has " + at +
                      "): give its coordinate system with -s_srs");
        }
        throw Error("feature " + std::to_string(fid) + " of layer '" + layer_name +
                    "' lies outside the longitudes and latitudes of WGS 84 (at " + at +
                    "): is its coordinate system right? (-s_srs sets it)");
      }
    }
  }

  // Scratch for finish_parts, since Transform wants separate arrays; kept between features to
  // reuse the memory.
  std::vector<double> xs, ys;
};

namespace {

// A word for a POSIX shell: bare when safe, else single-quoted.
std::string shell_word(const std::string& word) {
  if (!word.empty() &&
      word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+="
                             ":,./-") == std::string::npos) {
    return word;
  }
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'. An empty word becomes ''.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A source that is no vector data but a raster (a DEM, most often) gets the command that
// makes contour lines of it.
void refuse_raster(const std::string& source) {
  // Returns quietly when the source is no raster either, leaving the caller to throw its own
  // message. The reset drops GDAL's error from the attempt to open it as vector data.
  CPLErrorReset();
  GDALDataset* raster = GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (!raster) return;
  const std::string kind = raster->GetDriver() ? raster->GetDriver()->GetDescription() : "GDAL";
  const std::string size =
      std::to_string(raster->GetRasterXSize()) + " x " + std::to_string(raster->GetRasterYSize());
  GDALClose(raster);
  throw Error("'" + source + "' is a raster (" + kind + ", " + size +
              " cells), not contour lines: make contours of it first, for instance every 10 "
              "units of its values:\n  gdal_contour -a elev -i 10 " +
              shell_word(source) +
              " contours.gpkg\nthen import those: isocheck-import contours.gpkg OUTBASE");
}

}  // namespace

LineSource::LineSource(const std::string& source, const LineSourceOptions& options)
    : impl_(std::make_unique<Impl>()) {
  use_gdal();
  Impl& s = *impl_;
  // An error while opening (a coordinate system the drivers cannot read, after which
  // GeoJSON takes WGS 84 and clears the error) is not passed over, unless -s_srs gives
  // the system: the first one is caught as it is raised.
  std::string open_error;
  // A lambda without captures can serve as GDAL's C callback, so open_error travels as user data.
  // The handler must be popped while that string still exists.
  CPLPushErrorHandlerEx(
      [](CPLErr type, CPLErrorNum, const char* message) {
        auto* first = static_cast<std::string*>(CPLGetErrorHandlerUserData());
        if (type >= CE_Failure && first->empty() && message) *first = message;
      },
      &open_error);
  s.ds = GDALDataset::Open(source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY);
  CPLPopErrorHandler();
  if (!s.ds) {
    // Built before refuse_raster, which clears GDAL's last error and would lose the reason.
    const std::string what = with_gdal_message("cannot open '" + source + "' as vector data");
    refuse_raster(source);
    throw Error(what);
  }
  if (!open_error.empty() && options.s_srs.empty()) {
    throw Error("'" + source + "' cannot be read as it declares itself: " + open_error +
                " (give its coordinate system with -s_srs if that is what is wrong)");
  }
  CPLErrorReset();
  s.skip_failures = options.skip_failures;
  s.choose_layer(source, options.layer);
  s.find_z(options.z_field);
  if (!options.where.empty()) {
    // One expression: a ';' outside quotes would start another statement.
    bool quoted = false;
    for (const char c : options.where) {
      // A doubled quote flips the flag twice, so in name = 'it''s; ok' the semicolon still counts
      // as quoted and is accepted.
      if (c == '\'') quoted = !quoted;
      if (c == ';' && !quoted) {
        throw Error("--where '" + options.where + "' holds more than one expression (';')");
      }
    }
    // Some drivers check the expression only when reading: try the first feature.
    CPLErrorReset();
    // No first feature is not an error by itself, as the filter may match nothing; it takes a
    // failure reported by GDAL as well.
    if (s.layer->SetAttributeFilter(options.where.c_str()) != OGRERR_NONE ||
        (!OGRFeatureUniquePtr(s.layer->GetNextFeature()) && CPLGetLastErrorType() == CE_Failure)) {
      throw Error(with_gdal_message("--where '" + options.where + "'"));
    }
  }
  if (options.spat) {
    const auto& b = *options.spat;
    s.layer->SetSpatialFilterRect(b[0], b[1], b[2], b[3]);
  }
  s.simplify = options.simplify;
  s.prepare_transform(options.s_srs);
  // The trial read of the filter may have consumed a feature, which next() would otherwise leave
  // out.
  s.layer->ResetReading();
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header does
// not have.
LineSource::~LineSource() = default;

const std::string& LineSource::layer_name() const {
  return impl_->layer_name;
}
int LineSource::layer_count() const {
  return impl_->layer_count;
}
const std::string& LineSource::z_origin() const {
  return impl_->z_origin;
}
const std::string& LineSource::z_field() const {
  return impl_->z_field;
}
const std::string& LineSource::crs_wkt() const {
  return impl_->crs_wkt;
}
const std::string& LineSource::z_unit() const {
  return impl_->z_unit;
}
std::int64_t LineSource::feature_count() {
  // TRUE makes OGR count by reading when it has no quick answer, on the same layer that next()
  // walks.
  return impl_->layer->GetFeatureCount(TRUE);
}
std::int64_t LineSource::features_read() const {
  return impl_->features_read;
}
const std::vector<std::int64_t>& LineSource::unreadable() const {
  return impl_->unreadable;
}

const std::string& LineSource::unreadable_message() const {
  return impl_->unreadable_message;
}

const std::vector<std::pair<std::string, std::int64_t>>& LineSource::skipped() const {
  return impl_->skipped;
}

bool LineSource::next(SourceLine& line) {
  Impl& s = *impl_;
  // A polygon with three rings serves three calls; the fourth reads on. At the end of the layer
  // line is left untouched.
  if (s.next_pending == s.pending_count && !s.read_feature()) return false;
  // The swap hands over the points without copying and leaves the caller's old buffer in pending
  // for reuse.
  std::swap(line, s.pending[s.next_pending++]);
  return true;
}

}  // namespace gis
