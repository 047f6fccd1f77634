// The module's side of the table: each entry the module's own gis/ call. The module is
// linked to bind its own symbols first (-Bsymbolic), so these reach the code beside them
// and never the front's functions of the same names in the program.
#include "gis/module_table.h"

namespace gis {

namespace {

// The table passes objects as void*, and these helpers restore the type. Nothing checks the
// pointer, so it must come from the entry that creates the same class.
FeatureWriter* feature_writer(void* w) {
  return static_cast<FeatureWriter*>(w);
}
LineSource* line_source(void* s) {
  return static_cast<LineSource*>(s);
}
// Chosen when the handle is const, so entries that take a const handle can reach const methods
// alone.
const LineSource* line_source(const void* s) {
  return static_cast<const LineSource*>(s);
}

// Entries are matched to the members of ModuleTable by position, so a change of order has to be
// made in both. Neighbours with the same signature, such as those for z_origin() and z_field(),
// could be exchanged without a compile error.
const ModuleTable TABLE = {
    MODULE_TABLE_VERSION,
    [](const std::string& output, const std::string& format) {
      return vector_format_for(output, format);
    },
    [](const std::string& output, const std::string& format, GeometryKind geometry) {
      return checked_vector_format(output, format, geometry);
    },
    [](const std::string& source) { return read_data_outline(source); },
    [](const std::string& path, const std::string& driver, const std::string& layer) {
      return count_features_in(path, driver, layer);
    },

    [](const std::string& output, const FeatureLayout& layout) -> void* {
      // Ownership passes to the caller, who gives the object back through the deleting entry that
      // follows; creation and destruction thus both run in this code.
      return new FeatureWriter(output, layout);
    },
    [](void* w) { delete feature_writer(w); },
    [](void* w, std::span<const XY> points, std::span<const FieldValue> values) {
      feature_writer(w)->add(points, values);
    },
    [](void* w, std::size_t n) { return feature_writer(w)->next_points(n); },
    [](void* w, std::span<const FieldValue> values) { feature_writer(w)->add_filled(values); },
    [](const void* w) { return static_cast<const FeatureWriter*>(w)->written(); },
    [](void* w) { feature_writer(w)->close(); },
    [](void* w) -> host::StagedOutput& { return feature_writer(w)->staged(); },
    [](void* w) { feature_writer(w)->commit(); },

    [](const std::string& source, const LineSourceOptions& options) -> void* {
      // When the constructor throws, new releases the memory and the exception goes on to the
      // caller, who then has no handle to delete.
      return new LineSource(source, options);
    },
    [](void* s) { delete line_source(s); },
    [](const void* s) -> const std::string& { return line_source(s)->layer_name(); },
    [](const void* s) { return line_source(s)->layer_count(); },
    [](const void* s) -> const std::string& { return line_source(s)->z_origin(); },
    [](const void* s) -> const std::string& { return line_source(s)->z_field(); },
    [](const void* s) -> const std::string& { return line_source(s)->crs_wkt(); },
    [](const void* s) -> const std::string& { return line_source(s)->z_unit(); },
    [](void* s) { return line_source(s)->feature_count(); },
    [](const void* s) { return line_source(s)->features_read(); },
    [](void* s, SourceLine& line) { return line_source(s)->next(line); },
    [](const void* s) -> const std::vector<std::pair<std::string, std::int64_t>>& {
      // The return type is spelled out because a deduced one would drop the reference and copy the
      // list. The reference ends with the LineSource it points into.
      return line_source(s)->skipped();
    },
    [](const void* s) -> const std::vector<std::int64_t>& {
      return line_source(s)->unreadable();
    },
    [](const void* s) -> const std::string& { return line_source(s)->unreadable_message(); },

    [](const std::string& srs) -> void* { return new LonLatTransform(srs); },
    [](void* t) { delete static_cast<LonLatTransform*>(t); },
    [](const void* t) { return static_cast<const LonLatTransform*>(t)->identity(); },
    [](const void* t) -> const std::string& {
      return static_cast<const LonLatTransform*>(t)->name();
    },
    [](const void* t, std::span<XY> points) {
      static_cast<const LonLatTransform*>(t)->apply(points);
    },

    [](const std::vector<std::string>& bands, const std::string& output, bool overwrite) {
      return merge_grid_bands(bands, output, overwrite);
    },
};

}  // namespace

}  // namespace gis

// C linkage keeps the name unmangled so that it can be looked up as plain text, and default
// visibility exports it even in a build that hides symbols. The table is static, so the pointer
// holds while the module stays loaded and is not the caller's to free.
extern "C" __attribute__((visibility("default"))) const gis::ModuleTable* isocheck_gis_module() {
  return &gis::TABLE;
}
