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

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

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

struct FeatureWriter::Impl {
  std::optional<StagedDataset> out;
  OGRLayer* layer = nullptr;
  OGRFeature* feature = nullptr;
  std::vector<FieldSpec> fields;
  GeometryKind geometry = GeometryKind::line;
  bool transactions = false;
  std::int64_t written = 0;

  ~Impl() {
    if (feature) OGRFeature::DestroyFeature(feature);
  }
};

FeatureWriter::FeatureWriter(const std::string& output, const FeatureLayout& layout)
    : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.fields = layout.fields;
  w.geometry = layout.geometry;
  const std::string driver = vector_format_for(output, layout.format);
  StagedDataset& out = w.out.emplace(output, layout.overwrite, layout.srs);
  GDALDataset* ds = out.create(driver, 0, 0, 0, GDT_Unknown, nullptr);

  CPLStringList options;
  if (driver == "CSV") options.SetNameValue("GEOMETRY", "AS_WKT");
  if (driver == "FlatGeobuf" && layout.keep_order) options.SetNameValue("SPATIAL_INDEX", "NO");
  const std::string layer_name =
      layout.layer.empty() ? fs::path(output).stem().string() : layout.layer;
  w.layer = ds->CreateLayer(layer_name.c_str(), &out.srs(),
                            layout.geometry == GeometryKind::line ? wkbLineString : wkbPoint,
                            options.List());
  if (!w.layer) out.fail("cannot create layer '" + layer_name + "' in '" + output + "'");
  for (const FieldSpec& f : layout.fields) {
    const OGRFieldType type = f.type == FieldType::integer ? OFTInteger64
                              : f.type == FieldType::real  ? OFTReal
                                                           : OFTString;
    OGRFieldDefn defn(f.name.c_str(), type);
    if (w.layer->CreateField(&defn) != OGRERR_NONE) {
      out.fail("cannot create field '" + f.name + "' in '" + output + "'");
    }
  }
  w.feature = OGRFeature::CreateFeature(w.layer->GetLayerDefn());
  if (layout.geometry == GeometryKind::line) {
    w.feature->SetGeometryDirectly(new OGRLineString());
  } else {
    w.feature->SetGeometryDirectly(new OGRPoint());
  }
  w.transactions = ds->StartTransaction() == OGRERR_NONE;
}

FeatureWriter::~FeatureWriter() = default;

void FeatureWriter::add(std::span<const XY> points, std::span<const FieldValue> values) {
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
  OGRGeometry* g = w.feature->GetGeometryRef();
  if (w.geometry == GeometryKind::line) {
    static_assert(sizeof(XY) == sizeof(OGRRawPoint));
    g->toLineString()->setPoints(static_cast<int>(points.size()),
                                 reinterpret_cast<const OGRRawPoint*>(points.data()));
  } else if (!points.empty()) {
    g->toPoint()->setX(points[0].x);
    g->toPoint()->setY(points[0].y);
  }
  w.feature->SetFID(OGRNullFID);
  if (w.layer->CreateFeature(w.feature) != OGRERR_NONE) {
    w.out->fail("cannot write feature " + std::to_string(w.written + 1) + " to '" +
                w.out->output() + "'");
  }
  ++w.written;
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

void FeatureWriter::commit() {
  Impl& w = *impl_;
  if (w.transactions && w.out->dataset()->CommitTransaction() != OGRERR_NONE) {
    w.out->fail("cannot write '" + w.out->output() + "'");
  }
  OGRFeature::DestroyFeature(w.feature);
  w.feature = nullptr;
  w.out->finish();
}

}  // namespace gis
