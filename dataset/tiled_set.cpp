/*
 * Finds, reads and writes the JSON index of a set of tiles. tiled_set_index turns a name given for
 * the set into the path of its index file. read_tiled_set parses that file and checks the fields
 * as it takes them over, throwing at the first that does not fit, while tiled_set_text lays the
 * same fields out as JSON again. A key or limit changed on one side must be changed on the other.
 */
#include "dataset/tiled_set.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "dataset/dataset_name.h"
#include "dataset/json_value.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* INDEX_SUFFIX = ".tiles.json";
constexpr const char* GPKG_SUFFIX = ".tiles.gpkg";

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string read_text(const std::string& path) {
  std::unique_ptr<std::FILE, CloseFile> f(std::fopen(path.c_str(), "rb"));
  // read_tiled_set recognises a failed read by the opening words "cannot read", so they must stay
  // the same here, below and there.
  if (!f) throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
  std::string text;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;) text.append(buffer, n);
  if (std::ferror(f.get())) throw std::runtime_error("cannot read '" + path + "'");
  return text;
}

// Fetches typed members of a JSON object, with the index path at hand for the messages. Each
// getter either returns a value of the wanted type or ends in bad(), which throws, so callers need
// no checks of their own.
class Reader {
 public:
  Reader(std::string path) : path_(std::move(path)) {}

  [[noreturn]] void bad(const std::string& what) const {
    throw std::runtime_error("tiled set index '" + path_ + "' is damaged: " + what);
  }
  const JsonValue& member(const JsonValue& o, const char* key) const {
    const JsonValue* v = o.find(key);
    if (!v) bad(std::string("it holds no \"") + key + "\"");
    return *v;
  }
  double number(const JsonValue& o, const char* key) const {
    const double* d = member(o, key).number();
    // Infinities and not-a-number are refused too, so whole() can compare and round what it gets.
    if (!d || !std::isfinite(*d)) bad(std::string("\"") + key + "\" is not a number");
    return *d;
  }
  // The bounds are inclusive and tested before the cast, since casting a double that does not fit
  // the integer type is undefined. With bounds 0 and 32767, 32767 passes while 2.5 and 32768 do
  // not.
  std::int64_t whole(const JsonValue& o, const char* key, double lo, double hi) const {
    const double d = number(o, key);
    if (d != std::floor(d) || d < lo || d > hi) bad(std::string("\"") + key + "\" is out of range");
    return static_cast<std::int64_t>(d);
  }
  std::string text(const JsonValue& o, const char* key) const {
    const std::string* s = member(o, key).string();
    if (!s) bad(std::string("\"") + key + "\" is not a text");
    return *s;
  }
  const JsonValue::Array& array(const JsonValue& o, const char* key) const {
    const JsonValue::Array* a = member(o, key).array();
    if (!a) bad(std::string("\"") + key + "\" is not a list");
    return *a;
  }

 private:
  std::string path_;
};

// A tile's path may not lead out of the set's folder, nor name what no dataset can be.
bool safe_tile_path(const std::string& path) {
  // A backslash is refused anywhere, as it separates folders on Windows.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  const fs::path p(path);
  // The path is judged part by part: "a/../b" fails on its middle part, and "a/b/" on the empty
  // part that a trailing slash leaves.
  for (const fs::path& part : p) {
    const std::string s = part.string();
    if (s.empty() || s == "." || s == "..") return false;
  }
  return base_name_fault(path).empty();
}

JsonValue numbers(const std::vector<std::int32_t>& v) {
  JsonValue::Array a;
  a.reserve(v.size());
  // A double holds every int32 exactly.
  for (const std::int32_t x : v) a.emplace_back(static_cast<double>(x));
  return a;
}

}  // namespace

std::string tiled_set_index(const std::string& name) {
  std::string n = name;
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  // The GeoPackage name stands for the index beside it: "alps.tiles.gpkg" becomes
  // "alps.tiles.json".
  if (n.ends_with(GPKG_SUFFIX)) n = n.substr(0, n.size() - std::strlen(GPKG_SUFFIX)) + INDEX_SUFFIX;
  // With an error code the filesystem tests return false instead of throwing, so a path that
  // cannot be examined gives an empty string.
  std::error_code ec;
  if (n.ends_with(INDEX_SUFFIX)) return fs::is_regular_file(n, ec) ? n : std::string();
  if (!fs::is_directory(n, ec)) return {};
  // The folder "maps/alps" leads to "maps/alps/alps.tiles.json". Trailing slashes had to go first,
  // as filename() of "maps/alps/" is empty.
  const std::string index = n + "/" + fs::path(n).filename().string() + INDEX_SUFFIX;
  return fs::is_regular_file(index, ec) ? index : std::string();
}

TiledSetIndex read_tiled_set(const std::string& index_path) {
  const Reader r(index_path);
  JsonValue json;
  try {
    json = parse_json(read_text(index_path));
  } catch (const std::runtime_error& e) {
    // A failed read already names the file and goes on unchanged; a parser error is reworded as
    // damage to the index.
    if (std::string(e.what()).starts_with("cannot read")) throw;
    r.bad(e.what());
  }
  if (!json.object()) r.bad("it does not hold a JSON object");
  // The wide range lets another whole number, such as 2, reach the version message instead of
  // being called out of range.
  if (r.whole(json, "tiled_set", 0, 1e9) != 1) r.bad("it is of a version this program does not read");
  TiledSetIndex set;
  set.site = r.text(json, "site");
  // rows and cols must be read before the tiles, whose zero-based row and col are checked against
  // them.
  set.rows = static_cast<int>(r.whole(json, "rows", 1, 1e6));
  set.cols = static_cast<int>(r.whole(json, "cols", 1, 1e6));
  set.north = r.number(json, "north");
  set.west = r.number(json, "west");
  set.tile_lat = r.number(json, "tile_lat");
  set.tile_lon = r.number(json, "tile_lon");
  const JsonValue::Array& tiles = r.array(json, "tiles");
  if (tiles.empty()) r.bad("it lists no tiles");
  for (const JsonValue& t : tiles) {
    if (!t.object()) r.bad("a tile is not an object");
    TileEntry e;
    e.name = r.text(t, "name");
    e.path = r.text(t, "path");
    if (!safe_tile_path(e.path)) r.bad("tile path '" + e.path + "' does not name a tile inside the set");
    e.row = static_cast<int>(r.whole(t, "row", 0, set.rows - 1));
    e.col = static_cast<int>(r.whole(t, "col", 0, set.cols - 1));
    // 32767 is the most that the int16 segment count of a point file can hold.
    e.segments = r.whole(t, "segments", 0, 32767);
    // 1e15 is below 2^53, so a double still holds each whole number up to it exactly.
    e.points = r.whole(t, "points", 0, 1e15);
    const JsonValue::Array& extent = r.array(t, "extent");
    if (extent.size() != 4) r.bad("an extent is not four numbers");
    for (std::size_t k = 0; k < 4; ++k) {
      const double* d = extent[k].number();
      if (!d) r.bad("an extent is not four numbers");
      e.extent[k] = *d;
    }
    const JsonValue::Array& c = r.array(t, "continues");
    // The list is flat, three numbers to a continuation: 6 numbers make two, and 7 are refused.
    if (c.size() % 3 != 0) r.bad("the continuations of tile '" + e.name + "' are not triples");
    e.continues.reserve(c.size());
    for (const JsonValue& v : c) {
      const double* d = v.number();
      // The upper limit of 1e9 keeps the cast below within an int32.
      if (!d || *d != std::floor(*d) || *d < 0 || *d > 1e9)
        r.bad("a continuation of tile '" + e.name + "' is not a whole number");
      e.continues.push_back(static_cast<std::int32_t>(*d));
    }
    set.tiles.push_back(std::move(e));
  }
  return set;
}

std::string tiled_set_text(const TiledSetIndex& set) {
  JsonValue json(JsonValue::Object{});
  // The version number that read_tiled_set insists on.
  json.set("tiled_set", 1);
  json.set("site", set.site);
  json.set("rows", set.rows);
  json.set("cols", set.cols);
  json.set("north", set.north);
  json.set("west", set.west);
  json.set("tile_lat", set.tile_lat);
  json.set("tile_lon", set.tile_lon);
  JsonValue::Array tiles;
  for (const TileEntry& e : set.tiles) {
    JsonValue t(JsonValue::Object{});
    t.set("name", e.name);
    t.set("path", e.path);
    t.set("row", e.row);
    t.set("col", e.col);
    t.set("segments", static_cast<double>(e.segments));
    t.set("points", static_cast<double>(e.points));
    // Written in index order, as the reader fills extent by position.
    t.set("extent", JsonValue::Array{e.extent[0], e.extent[1], e.extent[2], e.extent[3]});
    t.set("continues", numbers(e.continues));
    tiles.push_back(std::move(t));
  }
  json.set("tiles", std::move(tiles));
  return json.text();
}
