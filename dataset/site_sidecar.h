// The sidecar BASE.json beside a dataset's three files: what the import knew of the
// source and the three files cannot hold. Known keys:
//   "crs"      the source's coordinate system, WKT2 (absent: not known)
//   "z_scale"  stored Z = round(level x z_scale) (absent: 1)
//   "z_field"  the field the levels came from (absent: the lines' own Z)
//   "z_unit"   the levels' unit, as the source's CRS names it (absent: not known)
//   "source", "layer"  where the lines came from
// Every other key is kept as it is when the file is read and written back, so programs
// can add their own. A dataset without a sidecar is read as it always was.
#pragma once

#include <optional>
#include <string>

#include "dataset/json_value.h"

class SiteSidecar {
 public:
  SiteSidecar() : json_(JsonValue::Object{}) {}
  explicit SiteSidecar(JsonValue json) : json_(std::move(json)) {}

  // "" when absent.
  std::string text(const char* key) const;
  // fallback when absent or not a number.
  double number(const char* key, double fallback) const;
  // An empty text removes the key.
  void set_text(const char* key, const std::string& value);
  void set_number(const char* key, double value);

  std::string crs() const { return text("crs"); }
  double z_scale() const { return number("z_scale", 1.0); }
  std::string z_unit() const { return text("z_unit"); }

  JsonValue& json() { return json_; }
  const JsonValue& json() const { return json_; }

 private:
  JsonValue json_;
};

// BASE.json.
std::string sidecar_path(const std::string& base);

// The sidecar of base; nullopt when there is none. Throws std::runtime_error when it
// cannot be read or is not a JSON object.
std::optional<SiteSidecar> read_sidecar(const std::string& base);

// Writes the sidecar of base through a staged file moved into place, so a reader never
// sees half of it. Throws std::runtime_error.
void write_sidecar(const std::string& base, const SiteSidecar& sidecar);
// The sidecar's text into the file at path (a staged one); throws std::runtime_error
// naming shown_name.
void write_sidecar_file(const std::string& path, const std::string& shown_name,
                        const SiteSidecar& sidecar);
