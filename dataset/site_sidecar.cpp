/*
 * Loads and stores a small JSON object kept beside a dataset. read_sidecar takes the file in
 * whole, parses it and wraps the value in a SiteSidecar, whose accessors look keys up in it on
 * each call. write_sidecar turns the value back into text and puts it in place through a staged
 * file.
 */
#include "dataset/site_sidecar.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "host/staged_output.h"

namespace {

// A sidecar holds a few keys and a WKT; anything this large is not one.
constexpr std::size_t MAX_BYTES = std::size_t{16} << 20;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string SiteSidecar::text(const char* key) const {
  const JsonValue* v = json_.find(key);
  // A value of another type reads like a missing key.
  const std::string* s = v ? v->string() : nullptr;
  return s ? *s : std::string();
}

double SiteSidecar::number(const char* key, double fallback) const {
  const JsonValue* v = json_.find(key);
  const double* d = v ? v->number() : nullptr;
  return d ? *d : fallback;
}

void SiteSidecar::set_text(const char* key, const std::string& value) {
  if (value.empty()) {
    json_.erase(key);
  } else {
    json_.set(key, value);
  }
}

void SiteSidecar::set_number(const char* key, double value) { json_.set(key, value); }

std::string sidecar_path(const std::string& base) { return base + ".json"; }

std::optional<SiteSidecar> read_sidecar(const std::string& base) {
  const std::string path = sidecar_path(base);
  std::unique_ptr<std::FILE, CloseFile> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    // Only a missing file means that there is no sidecar. Other failures throw, or an unreadable
    // sidecar would pass for an absent one.
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
  }
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;) {
    text.append(buffer, n);
    // Tested after each chunk, so the text never grows more than one buffer past the limit.
    if (text.size() > MAX_BYTES) throw std::runtime_error("'" + path + "' is too large");
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  if (std::ferror(f.get())) throw std::runtime_error("cannot read '" + path + "'");
  JsonValue json;
  try {
    json = parse_json(text);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("'" + path + "' is not valid JSON: " + e.what());
  }
  if (!json.object()) throw std::runtime_error("'" + path + "' does not hold a JSON object");
  return SiteSidecar(std::move(json));
}

void write_sidecar_file(const std::string& path, const std::string& shown_name,
                        const SiteSidecar& sidecar) {
  const std::string text = sidecar.json().text();
  std::unique_ptr<std::FILE, CloseFile> f(std::fopen(path.c_str(), "wb"));
  // fclose is checked because buffered bytes may fail to reach the disk only then. release() gives
  // up ownership first, so the file is not closed twice; if fwrite fails, the deleter closes it.
  if (!f || std::fwrite(text.data(), 1, text.size(), f.get()) != text.size() ||
      std::fclose(f.release()) != 0) {
    throw std::runtime_error("cannot write '" + shown_name + "'");
  }
}

void write_sidecar(const std::string& base, const SiteSidecar& sidecar) {
  const std::filesystem::path target = sidecar_path(base);
  host::StagedOutput staged(target, true);
  const std::filesystem::path path = staged.path(target.filename().string());
  // Errors name the target, not the staged path. A throw here skips the commit.
  write_sidecar_file(path.string(), target.string(), sidecar);
  staged.commit();
}
