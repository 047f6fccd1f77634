// The front of gis/ in every batch program: the calls declared in gis/'s headers, each
// passed to the GIS module through its table. The module (GDAL with it) is opened on the
// first call, so a program that reads and writes no GIS file never loads it. It is found
// at ../lib/isocheck/ from the program's folder (as after an install, and in the build
// tree), or beside the program; ISOCHECK_GIS_MODULE names another.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "gis/gis_error.h"
#include "gis/module_table.h"
#include "host/process.h"

namespace gis {

namespace {

std::vector<std::string> candidates() { return host::module_candidates("ISOCHECK_GIS_MODULE", GIS_MODULE_NAME); }

// GDAL's libraries (as the build found them, those needed last first), each opened on
// its own: the loader then looks each library's names up among that library's own
// dependencies, not along the hundred-odd of GDAL's whole tree, most of its start. One
// that cannot be opened on its own (another GDAL, a library that leans on names its
// dependencies lack) is left to the module's own opening, as are their first binding.
// Bound at once (RTLD_NOW), so that no call binds later among these few alone.
void open_gdal_libraries_first() {
  const std::string all = GDAL_LIBRARIES_FIRST;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find(':', at), all.size());
    const std::string name = all.substr(at, end - at);
    if (!name.empty()) dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    at = end + 1;
  }
  dlerror();
}

const ModuleTable* load(std::string& error) {
  std::string tried;
  bool first = true;
  for (const std::string& path : candidates()) {
    std::error_code ec;
    if (first && std::filesystem::exists(path, ec)) {
      open_gdal_libraries_first();
      first = false;
    }
    // Kept loaded for the rest of the run: GDAL's drivers stay registered. The module's
    // own names are bound at load (it is linked -z now), so one the program lacks refuses
    // it here; the libraries GDAL brings bind theirs as they were linked to, most of the
    // functions of a hundred-odd libraries never called (RTLD_NOW would bind them all).
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      tried += (tried.empty() ? "" : "; ") + path + ": " + (why ? why : "cannot be loaded");
      continue;
    }
    using Entry = const ModuleTable* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, MODULE_ENTRY));
    const ModuleTable* table = entry ? entry() : nullptr;
    if (!table || table->version != MODULE_TABLE_VERSION) {
      error = "the GIS module " + path + " is not this program's";
      return nullptr;
    }
    return table;
  }
  error = "cannot load the GIS module (" + (tried.empty() ? "no place to look" : tried) + ")";
  return nullptr;
}

// The table, loaded on the first call from any thread; a module that cannot be loaded
// is a gis::Error at every call.
const ModuleTable& module() {
  static std::string error;
  static const ModuleTable* const table = load(error);
  if (!table) throw Error(error);
  return *table;
}

}  // namespace

std::string vector_format_for(const std::string& output, const std::string& format) {
  return module().vector_format_for(output, format);
}

std::string checked_vector_format(const std::string& output, const std::string& format,
                                  GeometryKind geometry) {
  return module().checked_vector_format(output, format, geometry);
}

std::int64_t count_features_in(const std::string& path, const std::string& driver,
                               const std::string& layer) {
  return module().count_features_in(path, driver, layer);
}

DataOutline read_data_outline(const std::string& source) {
  return module().read_data_outline(source);
}

MergedGrid merge_grid_bands(const std::vector<std::string>& bands, const std::string& output,
                            bool overwrite) {
  return module().merge_grid_bands(bands, output, overwrite);
}

struct FeatureWriter::Impl {
  void* object;
};

FeatureWriter::FeatureWriter(const std::string& output, const FeatureLayout& layout)
    : impl_(std::make_unique<Impl>(Impl{module().feature_writer_new(output, layout)})) {}

FeatureWriter::~FeatureWriter() {
  module().feature_writer_delete(impl_->object);
}

void FeatureWriter::add(std::span<const XY> points, std::span<const FieldValue> values) {
  module().feature_writer_add(impl_->object, points, values);
}

std::span<XY> FeatureWriter::next_points(std::size_t n) {
  return module().feature_writer_next_points(impl_->object, n);
}

void FeatureWriter::add_filled(std::span<const FieldValue> values) {
  module().feature_writer_add_filled(impl_->object, values);
}

std::int64_t FeatureWriter::written() const {
  return module().feature_writer_written(impl_->object);
}

void FeatureWriter::close() {
  module().feature_writer_close(impl_->object);
}

host::StagedOutput& FeatureWriter::staged() {
  return module().feature_writer_staged(impl_->object);
}

void FeatureWriter::commit() {
  module().feature_writer_commit(impl_->object);
}

struct LineSource::Impl {
  void* object;
};

LineSource::LineSource(const std::string& source, const LineSourceOptions& options)
    : impl_(std::make_unique<Impl>(Impl{module().line_source_new(source, options)})) {}

LineSource::~LineSource() {
  module().line_source_delete(impl_->object);
}

const std::string& LineSource::layer_name() const {
  return module().line_source_layer_name(impl_->object);
}

int LineSource::layer_count() const {
  return module().line_source_layer_count(impl_->object);
}

const std::string& LineSource::z_origin() const {
  return module().line_source_z_origin(impl_->object);
}

const std::string& LineSource::z_field() const {
  return module().line_source_z_field(impl_->object);
}

const std::string& LineSource::crs_wkt() const {
  return module().line_source_crs_wkt(impl_->object);
}

const std::string& LineSource::z_unit() const {
  return module().line_source_z_unit(impl_->object);
}

std::int64_t LineSource::feature_count() {
  return module().line_source_feature_count(impl_->object);
}

std::int64_t LineSource::features_read() const {
  return module().line_source_features_read(impl_->object);
}

bool LineSource::next(SourceLine& line) {
  return module().line_source_next(impl_->object, line);
}

const std::vector<std::pair<std::string, std::int64_t>>& LineSource::skipped() const {
  return module().line_source_skipped(impl_->object);
}

const std::vector<std::int64_t>& LineSource::unreadable() const {
  return module().line_source_unreadable(impl_->object);
}

const std::string& LineSource::unreadable_message() const {
  return module().line_source_unreadable_message(impl_->object);
}

struct LonLatTransform::Impl {
  void* object;
};

LonLatTransform::LonLatTransform(const std::string& srs)
    : impl_(std::make_unique<Impl>(Impl{module().lon_lat_transform_new(srs)})) {}

LonLatTransform::~LonLatTransform() {
  module().lon_lat_transform_delete(impl_->object);
}

bool LonLatTransform::identity() const {
  return module().lon_lat_transform_identity(impl_->object);
}

const std::string& LonLatTransform::name() const {
  return module().lon_lat_transform_name(impl_->object);
}

void LonLatTransform::apply(std::span<XY> points) const {
  module().lon_lat_transform_apply(impl_->object, points);
}

}  // namespace gis
