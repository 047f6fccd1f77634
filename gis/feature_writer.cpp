#include "gis/feature_writer.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "gis/staged_dataset.h"

namespace gis {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t FEATURES_PER_TRANSACTION = 100000;
constexpr std::int64_t POINTS_PER_WRITEBACK = 1 << 19;  // some 8 MB of coordinates
// A staged GeoPackage that fails is thrown away whole, never rolled back: no rollback
// journal (its copies of pages went to disk beside the file), and the statements'
// journals (the index triggers' first rows) kept in memory rather than in temporary files.
constexpr const char* GPKG_STAGED = "journal_mode=OFF,temp_store=MEMORY";
constexpr const char* GPKG_STAGED_LARGE = "journal_mode=OFF,temp_store=MEMORY,page_size=65536";
constexpr std::int64_t LARGE_PAGES_FROM = 32 << 20;  // bytes of coordinates
// The first 16 MB mapped, the rest read: a mapped page counts as the process's memory
// while the file is read, and the read-back of a large file must not hold it all.
constexpr const char* GPKG_MAP_READ_BACK = "mmap_size=16777216";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// SQL's quoted name: a quoted name or text, its own quotes doubled.
std::string quoted(const std::string& name, char quote) {
  std::string q(1, quote);
  for (const char c : name) {
    q += c;
    if (c == quote) q += c;
  }
  return q + quote;
}

// A GDAL option set on this thread for a scope, unless the user has set it.
class ThreadOption {
 public:
  ThreadOption(const char* name, const char* value) : name_(name) {
    if (CPLGetConfigOption(name, nullptr)) return;
    CPLSetThreadLocalConfigOption(name, value);
    set_ = true;
  }
  ~ThreadOption() {
    if (set_) CPLSetThreadLocalConfigOption(name_, nullptr);
  }
  ThreadOption(const ThreadOption&) = delete;
  ThreadOption& operator=(const ThreadOption&) = delete;

 private:
  const char* name_;
  bool set_ = false;
};

bool can_write_vectors(GDALDriver* d) {
  return d && d->GetMetadataItem(GDAL_DCAP_VECTOR) && d->GetMetadataItem(GDAL_DCAP_CREATE);
}

}  // namespace

std::string vector_format_for(const std::string& output, const std::string& format) {
  use_gdal();
  GDALDriverManager* drivers = GetGDALDriverManager();
  if (!format.empty()) {
    GDALDriver* d = drivers->GetDriverByName(format.c_str());
    if (!can_write_vectors(d)) throw Error("GDAL has no driver '" + format + "' to write vectors");
    return d->GetDescription();
  }
  std::string ext = lower(fs::path(output).extension().string());
  if (!ext.empty()) ext.erase(0, 1);
  static constexpr std::array<std::array<const char*, 2>, 6> KNOWN{{{"gpkg", "GPKG"},
                                                                    {"geojson", "GeoJSON"},
                                                                    {"json", "GeoJSON"},
                                                                    {"shp", "ESRI Shapefile"},
                                                                    {"fgb", "FlatGeobuf"},
                                                                    {"csv", "CSV"}}};
  for (const auto& [e, name] : KNOWN) {
    if (ext == e) return name;
  }
  if (!ext.empty()) {
    for (int i = 0; i < drivers->GetDriverCount(); ++i) {
      GDALDriver* d = drivers->GetDriver(i);
      if (!can_write_vectors(d)) continue;
      const char* exts = d->GetMetadataItem(GDAL_DMD_EXTENSIONS);
      if (!exts) continue;
      const CPLStringList list(CSLTokenizeString(exts));
      for (int k = 0; k < list.size(); ++k) {
        if (lower(list[k]) == ext) return d->GetDescription();
      }
    }
  }
  throw Error("cannot tell the format of '" + output + "' from its extension: give it with -f");
}

namespace {

// Files the probe left under folder of the memory file system.
bool wrote_files(const std::string& folder) {
  char** names = VSIReadDirRecursive(folder.c_str());
  bool any = false;
  for (char** n = names; n && *n; ++n) {
    VSIStatBufL st;
    if (VSIStatL((folder + "/" + *n).c_str(), &st) == 0 && VSI_ISREG(st.st_mode)) any = true;
  }
  CSLDestroy(names);
  return any;
}

OGRwkbGeometryType wkb_of(GeometryKind g) {
  switch (g) {
    case GeometryKind::line:
      return wkbLineString;
    case GeometryKind::point:
      return wkbPoint;
    case GeometryKind::polygon:
      return wkbPolygon;
    case GeometryKind::lines_and_points:
      break;
  }
  return wkbUnknown;
}

CPLStringList layer_options(const std::string& driver, bool keep_order) {
  CPLStringList options;
  if (driver == "CSV") options.SetNameValue("GEOMETRY", "AS_WKT");
  if (driver == "FlatGeobuf" && keep_order) options.SetNameValue("SPATIAL_INDEX", "NO");
  // A GeoPackage's index is made on the empty layer instead (index_geopackage_layer).
  if (driver == "GPKG") options.SetNameValue("SPATIAL_INDEX", "NO");
  return options;
}

// A GeoPackage's spatial index made on the empty table, so that the features go into it
// from their own extents as they are written. Left to the driver, the index is made when
// the file is closed, from every geometry read back out of the file written.
bool index_geopackage_layer(GDALDataset* ds, OGRLayer* layer) {
  const std::string sql = "SELECT CreateSpatialIndex(" + quoted(layer->GetName(), '\'') + ", " +
                          quoted(layer->GetGeometryColumn(), '\'') + ")";
  CPLErrorReset();
  OGRLayer* result = ds->ExecuteSQL(sql.c_str(), nullptr, nullptr);
  if (result) ds->ReleaseResultSet(result);
  return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

}  // namespace

std::string checked_vector_format(const std::string& output, const std::string& format,
                                  GeometryKind geometry) {
  const std::string driver = vector_format_for(output, format);
  // The formats of the extension table hold every geometry in a file of their own: a
  // probe (a whole GeoPackage made in memory, say) would tell nothing new.
  static constexpr std::array<const char*, 5> HOLD_GEOMETRY{"GPKG", "GeoJSON", "ESRI Shapefile",
                                                            "FlatGeobuf", "CSV"};
  for (const char* known : HOLD_GEOMETRY) {
    if (driver == known) return driver;
  }
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver.c_str());
  static int probes = 0;
  const std::string folder = "/vsimem/isocheck-probe-" + std::to_string(++probes);
  const std::string file = folder + "/" + fs::path(output).filename().string();
  VSIMkdir(folder.c_str(), 0755);
  CPLErrorReset();
  GDALDataset* ds = d->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  // A driver that cannot write into memory is left to the real output to judge.
  bool geometry_ok = true, files_ok = true;
  if (ds) {
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    OGRLayer* layer =
        ds->CreateLayer("probe", &srs, wkb_of(geometry), layer_options(driver, false).List());
    geometry_ok = layer == nullptr || layer->GetLayerDefn()->GetGeomFieldCount() > 0;
    GDALClose(ds);
    files_ok = wrote_files(folder);
  }
  VSIRmdirRecursive(folder.c_str());
  CPLErrorReset();
  // Points and mixed layers alike: a format with no geometry holds neither.
  const char* what = geometry == GeometryKind::line ? "lines" : "points";
  if (!geometry_ok) {
    throw Error("the " + driver + " format cannot hold " + what + ": '" + output +
                "' needs a format with geometries (GPKG, GeoJSON, ESRI Shapefile, ...)");
  }
  if (!files_ok) {
    throw Error("the " + driver + " driver writes no file: '" + output +
                "' needs a format that does (GPKG, GeoJSON, ESRI Shapefile, ...)");
  }
  return driver;
}

namespace {

// The one integer a statement returns, -1 when it fails or returns none.
std::int64_t sql_integer(GDALDataset* ds, const std::string& sql) {
  OGRLayer* result = ds->ExecuteSQL(sql.c_str(), nullptr, nullptr);
  if (!result) return -1;
  std::int64_t value = -1;
  if (OGRFeature* f = result->GetNextFeature()) {
    if (f->GetFieldCount() > 0 && f->IsFieldSetAndNotNull(0)) value = f->GetFieldAsInteger64(0);
    OGRFeature::DestroyFeature(f);
  }
  ds->ReleaseResultSet(result);
  return value;
}

// A GeoPackage's rows counted by SQLite, which walks every page of the table (mapped,
// not copied: the pages are still in the page cache), and its pages against the file's
// size, so a file cut short or one SQLite cannot read fails.
std::int64_t count_geopackage_rows(GDALDataset* ds, const std::string& path,
                                   const std::string& layer) {
  VSIStatBufL st;
  if (VSIStatL(path.c_str(), &st) != 0) return -1;
  const std::int64_t pages = sql_integer(ds, "PRAGMA page_count");
  const std::int64_t page_size = sql_integer(ds, "PRAGMA page_size");
  if (pages <= 0 || page_size <= 0 || pages * page_size != static_cast<std::int64_t>(st.st_size)) {
    return -1;
  }
  return sql_integer(ds, "SELECT COUNT(*) FROM " + quoted(layer, '"'));
}

}  // namespace

std::int64_t count_features_in(const std::string& path, const std::string& driver,
                               const std::string& layer_name) {
  use_gdal_driver(driver);
  const char* const drivers[] = {driver.c_str(), nullptr};
  const bool geopackage = driver == "GPKG";
  // SQLite reads a mapped file without a copy of every page; a user's own pragmas stand.
  const bool map = geopackage && !CPLGetConfigOption("OGR_SQLITE_PRAGMA", nullptr);
  if (map) CPLSetThreadLocalConfigOption("OGR_SQLITE_PRAGMA", GPKG_MAP_READ_BACK);
  CPLErrorReset();
  GDALDataset* back = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers);
  if (map) CPLSetThreadLocalConfigOption("OGR_SQLITE_PRAGMA", nullptr);
  std::int64_t count = -1;
  if (back) {
    OGRLayer* layer = back->GetLayerByName(layer_name.c_str());
    if (!layer && back->GetLayerCount() == 1) layer = back->GetLayer(0);
    if (layer && geopackage) {
      count = count_geopackage_rows(back, path, layer->GetName());
    } else if (layer) {
      // Counted one by one: some formats (FlatGeobuf) announce the count in a header
      // written first, whole or not what follows.
      count = 0;
      for (OGRFeature* f; (f = layer->GetNextFeature()) != nullptr; ++count) {
        OGRFeature::DestroyFeature(f);
      }
    }
    if (CPLGetLastErrorType() == CE_Failure) count = -1;
    GDALClose(back);
  }
  return count;
}

namespace {

// A LineString whose points are written in place, by whoever fills the span.
class FilledLine : public OGRLineString {
 public:
  std::span<XY> resize(std::size_t n) {
    static_assert(sizeof(XY) == sizeof(OGRRawPoint));
    hold_envelope(false);
    setNumPoints(static_cast<int>(n), FALSE);
    if (getNumPoints() != static_cast<int>(n)) throw std::bad_alloc();
    return {reinterpret_cast<XY*>(paoPoints), n};
  }

  // While held, the extent is worked out once: a driver asks for it more than once per
  // feature (the layer's extent, the GeoPackage's blob header), each time over every
  // point. Held only for the one write, in which nothing moves a point.
  void hold_envelope(bool on) {
    held_ = on;
    known_ = false;
  }

  using OGRLineString::getEnvelope;
  void getEnvelope(OGREnvelope* e) const override {
    if (!held_) return OGRLineString::getEnvelope(e);
    if (!known_) {
      OGRLineString::getEnvelope(&envelope_);
      known_ = true;
    }
    *e = envelope_;
  }

 private:
  bool held_ = false;
  mutable bool known_ = false;
  mutable OGREnvelope envelope_;
};

}  // namespace

struct FeatureWriter::Impl {
  std::optional<StagedDataset> out;
  OGRLayer* layer = nullptr;
  OGRFeature* feature = nullptr;
  std::vector<FieldSpec> fields;
  GeometryKind geometry = GeometryKind::line;
  bool transactions = false;
  bool closed = false;
  std::string layer_name;
  std::int64_t written = 0;
  std::int64_t points_since_writeback = 0;
  std::vector<XY> scratch;  // next_points of a layout other than lines

  ~Impl() {
    if (feature) OGRFeature::DestroyFeature(feature);
  }
};

FeatureWriter::FeatureWriter(const std::string& output, const FeatureLayout& layout)
    : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.fields = layout.fields;
  w.geometry = layout.geometry;
  const std::string driver = checked_vector_format(output, layout.format, layout.geometry);
  StagedDataset& out = w.out.emplace(output, driver, layout.overwrite, layout.srs);
  // The writer's own creation options are known to be right: GDAL's check of them would
  // first build the driver's whole list of options (a GeoPackage's reads the files of
  // every tile matrix set), some milliseconds of every start, to find nothing.
  const ThreadOption unchecked("GDAL_VALIDATE_CREATION_OPTIONS", "NO");
  GDALDataset* ds = nullptr;
  {
    // SQLite's 4 KB pages cost a write call each; 64 KB pages a sixteenth of them, but
    // every table and index takes a page at least (over a megabyte for an empty file).
    // The page size takes effect only before the first table, so it is given at creation.
    std::optional<ThreadOption> pragmas;
    if (driver == "GPKG") {
      pragmas.emplace("OGR_SQLITE_PRAGMA",
                      layout.size_hint >= LARGE_PAGES_FROM ? GPKG_STAGED_LARGE : GPKG_STAGED);
    }
    ds = out.create(0, 0, 0, GDT_Unknown, nullptr);
  }

  CPLStringList options = layer_options(driver, layout.keep_order);
  const std::string layer_name =
      layout.layer.empty() ? fs::path(output).stem().string() : layout.layer;
  w.layer_name = layer_name;
  w.layer =
      ds->CreateLayer(layer_name.c_str(), &out.srs(), wkb_of(layout.geometry), options.List());
  if (!w.layer) out.fail("cannot create layer '" + layer_name + "' in '" + output + "'");
  if (w.layer->GetLayerDefn()->GetGeomFieldCount() == 0) {
    out.fail("the " + driver + " format cannot hold geometries, as '" + output + "' needs");
  }
  for (const FieldSpec& f : layout.fields) {
    const OGRFieldType type = f.type == FieldType::integer ? OFTInteger64
                              : f.type == FieldType::real  ? OFTReal
                                                           : OFTString;
    OGRFieldDefn defn(f.name.c_str(), type);
    if (w.layer->CreateField(&defn) != OGRERR_NONE) {
      out.fail("cannot create field '" + f.name + "' in '" + output + "'");
    }
  }
  if (driver == "GPKG" && !index_geopackage_layer(ds, w.layer)) {
    out.fail("cannot write '" + output + "'");
  }
  w.feature = OGRFeature::CreateFeature(w.layer->GetLayerDefn());
  if (layout.geometry == GeometryKind::line) {
    w.feature->SetGeometryDirectly(new FilledLine());
  } else if (layout.geometry == GeometryKind::point) {
    w.feature->SetGeometryDirectly(new OGRPoint());
  } else if (layout.geometry == GeometryKind::polygon) {
    auto* polygon = new OGRPolygon();
    polygon->addRingDirectly(new OGRLinearRing());
    w.feature->SetGeometryDirectly(polygon);
  }
  w.transactions = ds->StartTransaction() == OGRERR_NONE;
}

FeatureWriter::~FeatureWriter() = default;

void FeatureWriter::set_fields(std::span<const FieldValue> values) {
  Impl& w = *impl_;
  const int n = std::min<int>(static_cast<int>(values.size()), static_cast<int>(w.fields.size()));
  for (int i = 0; i < n; ++i) {
    const FieldValue& v = values[static_cast<std::size_t>(i)];
    if (const auto* k = std::get_if<std::int64_t>(&v)) {
      w.feature->SetField(i, static_cast<GIntBig>(*k));
    } else if (const auto* r = std::get_if<double>(&v)) {
      w.feature->SetField(i, *r);
    } else if (std::holds_alternative<std::monostate>(v)) {
      w.feature->SetFieldNull(i);
    } else {
      w.feature->SetField(i, std::get<std::string>(v).c_str());
    }
  }
}

void FeatureWriter::add(std::span<const XY> points, std::span<const FieldValue> values) {
  Impl& w = *impl_;
  set_fields(values);
  if (w.geometry == GeometryKind::lines_and_points) {
    if (points.size() >= 2) {
      auto* line = new OGRLineString();
      line->setPoints(static_cast<int>(points.size()),
                      reinterpret_cast<const OGRRawPoint*>(points.data()));
      w.feature->SetGeometryDirectly(line);
    } else {
      w.feature->SetGeometryDirectly(points.empty() ? new OGRPoint()
                                                    : new OGRPoint(points[0].x, points[0].y));
    }
  } else if (w.geometry == GeometryKind::line) {
    std::span<XY> in_place = next_points(points.size());
    std::copy(points.begin(), points.end(), in_place.begin());
  } else if (w.geometry == GeometryKind::polygon) {
    OGRLinearRing* ring = w.feature->GetGeometryRef()->toPolygon()->getExteriorRing();
    ring->setPoints(static_cast<int>(points.size()),
                    reinterpret_cast<const OGRRawPoint*>(points.data()));
    ring->closeRings();
  } else if (!points.empty()) {
    OGRPoint* g = w.feature->GetGeometryRef()->toPoint();
    g->setX(points[0].x);
    g->setY(points[0].y);
  }
  write_feature(static_cast<std::int64_t>(points.size()));
}

std::span<XY> FeatureWriter::next_points(std::size_t n) {
  Impl& w = *impl_;
  if (w.geometry != GeometryKind::line) {
    w.scratch.resize(n);
    return w.scratch;
  }
  auto* line = dynamic_cast<FilledLine*>(w.feature->GetGeometryRef());
  if (!line) {
    line = new FilledLine();
    w.feature->SetGeometryDirectly(line);
  }
  return line->resize(n);
}

void FeatureWriter::add_filled(std::span<const FieldValue> values) {
  Impl& w = *impl_;
  if (w.geometry != GeometryKind::line) {
    const std::vector<XY> points = std::move(w.scratch);
    w.scratch.clear();
    add(points, values);
    return;
  }
  set_fields(values);
  write_feature(w.feature->GetGeometryRef()->toLineString()->getNumPoints());
}

void FeatureWriter::write_feature(std::int64_t points) {
  Impl& w = *impl_;
  w.feature->SetFID(OGRNullFID);
  auto* filled = dynamic_cast<FilledLine*>(w.feature->GetGeometryRef());
  if (filled) filled->hold_envelope(true);
  const OGRErr made = w.layer->CreateFeature(w.feature);
  if (filled) filled->hold_envelope(false);
  if (made != OGRERR_NONE) {
    w.out->fail("cannot write feature " + std::to_string(w.written + 1) + " to '" +
                w.out->output() + "'");
  }
  ++w.written;
  // The file goes to disk while the rest is made, not all at the commit's fsync.
  w.points_since_writeback += points;
  if (w.points_since_writeback >= POINTS_PER_WRITEBACK) {
    w.points_since_writeback = 0;
    w.out->staged().start_writeback(fs::path(w.out->output()).filename().string());
  }
  if (w.transactions && w.written % FEATURES_PER_TRANSACTION == 0) {
    if (w.out->dataset()->CommitTransaction() != OGRERR_NONE) {
      w.out->fail("cannot write '" + w.out->output() + "'");
    }
    w.out->dataset()->StartTransaction();
  }
}

std::int64_t FeatureWriter::written() const {
  return impl_->written;
}

void FeatureWriter::close() {
  Impl& w = *impl_;
  if (w.closed) return;
  if (w.transactions && w.out->dataset()->CommitTransaction() != OGRERR_NONE) {
    w.out->fail("cannot write '" + w.out->output() + "'");
  }
  OGRFeature::DestroyFeature(w.feature);
  w.feature = nullptr;
  w.out->close_checked();
  w.closed = true;
  // Some drivers (GeoJSON, FlatGeobuf, KML, GML) lose a failed write without a word:
  // what they wrote is read back and counted before it may replace anything.
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(w.out->driver().c_str());
  if (!d || !d->GetMetadataItem(GDAL_DCAP_OPEN)) return;
  const std::int64_t count =
      count_features_in(w.out->staged_path(), w.out->driver(), w.layer_name);
  if (count != w.written) {
    w.out->fail("cannot write '" + w.out->output() + "': " +
                (count < 0 ? std::string("the file written cannot be read back")
                           : "it holds " + std::to_string(count) + " of the " +
                                 std::to_string(w.written) + " features written") +
                " (is the disk full?)");
  }
}

host::StagedOutput& FeatureWriter::staged() {
  return impl_->out->staged();
}

void FeatureWriter::commit() {
  close();
  impl_->out->commit();
}

}  // namespace gis
