/*
 * Checks that JSON text is parsed, written back in one indented form and refused with a byte
 * position when malformed, and that the sidecar file built on it keeps keys it has no accessor
 * for. The sidecar tests put exact bytes on disk, read them through read_sidecar and compare what
 * write_sidecar leaves with the expected text. A missing file gives no value, while a damaged one
 * throws.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "dataset/json_value.h"
#include "dataset/site_sidecar.h"
#include "tests/support/dataset_fixture.h"

namespace {

std::string slurp(const std::string& path) {
  // Binary mode keeps line ends as they are, since the comparisons are byte for byte. A file that
  // cannot be opened comes back as an empty string.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& text) {
  // The stream is a temporary, closed at the end of this statement, so the text can be read back
  // by the next one. Earlier contents are replaced.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(JsonValue, ReadsEveryKindAndWritesItBack) {
  const JsonValue v = parse_json(
      " {\"a\": [1, -2.5e3, 0, true, false, null], \"b\": {\"c\": \"x\\\"y\\\\z\\n\\u00e9\\ud83d\\ude00\"},"
      " \"empty\": {}, \"none\": []}");
  EXPECT_EQ(v.text(),
            "{\n"
            "  \"a\": [\n    1,\n    -2500,\n    0,\n    true,\n    false,\n    null\n  ],\n"
            "  \"b\": {\n    \"c\": \"x\\\"y\\\\z\\n\xc3\xa9\xf0\x9f\x98\x80\"\n  },\n"
            "  \"empty\": {},\n  \"none\": []\n}\n");
  EXPECT_EQ(parse_json(v.text()), v);
  EXPECT_EQ(*v.find("b")->find("c")->string(), "x\"y\\z\n\xc3\xa9\xf0\x9f\x98\x80");
  // Doubles survive as written: the shortest text that reads back the same.
  EXPECT_EQ(JsonValue(0.1).text(), "0.1\n");
  EXPECT_EQ(*parse_json(JsonValue(1.0 / 3).text()).number(), 1.0 / 3);
  // JSON allows no raw control character in a string, so this one has to be written as an escape
  // to be readable again.
  EXPECT_EQ(JsonValue(std::string("\x01")).text(), "\"\\u0001\"\n");
}

TEST(JsonValue, RefusesWhatIsNotJson) {
  // Positions count from 1, and text that ends too early is reported one past its last byte: "1."
  // has 2 bytes and fails at byte 3.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "unexpected end at byte 1"},
      {"{\"a\" 1}", "expected ':' at byte 6"},
      {"{\"a\": 1,}", "expected a key at byte 9"},
      {"[1 2]", "expected ']' at byte 4"},
      {"01", "text after the value at byte 2"},
      {"1.", "expected digits after '.' at byte 3"},
      {"\"abc", "unterminated string at byte 5"},
      {"\"a\tb\"", "control character in a string at byte 3"},
      {"\"\\q\"", "bad escape at byte 3"},
      {"\"\\u12g4\"", "bad \\u escape at byte 6"},
      {"tru", "expected a value at byte 1"},
      {"{} x", "text after the value at byte 4"},
      {"1e999", "number out of range at byte 6"},
  };
  for (const auto& c : cases) {
    try {
      parse_json(c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
  // Deep nesting is refused rather than recursed into without end.
  EXPECT_THROW(parse_json(std::string(100000, '[')), std::runtime_error);
}

TEST(SiteSidecar, WrittenReadAndUnknownKeysKept) {
  const std::string dir = fixture_folder("sidecar");
  const std::string base = dir + "/SITE";
  EXPECT_EQ(read_sidecar(base), std::nullopt);

  SiteSidecar s;
  s.set_text("crs", "PROJCRS[\"x\"]");
  s.set_number("z_scale", 10);
  s.set_text("z_field", "elev");
  s.set_text("z_unit", "");  // not known: no key
  write_sidecar(base, s);
  EXPECT_EQ(slurp(base + ".json"),
            "{\n  \"crs\": \"PROJCRS[\\\"x\\\"]\",\n  \"z_scale\": 10,\n  \"z_field\": \"elev\"\n}\n");
  // A default-made iterator marks the end, so the distance is the number of entries in the folder,
  // the .json file alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // nothing staged

  // Another program's key, in the middle, survives a read, a change and a write.
  put(base + ".json", "{\"crs\": \"A\", \"outline\": {\"rings\": [[1, 2]]}, \"z_scale\": 2}");
  std::optional<SiteSidecar> r = read_sidecar(base);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->crs(), "A");
  EXPECT_EQ(r->z_scale(), 2);
  EXPECT_EQ(r->z_unit(), "");
  r->set_number("z_scale", 5);
  write_sidecar(base, *r);
  EXPECT_EQ(slurp(base + ".json"),
            "{\n  \"crs\": \"A\",\n  \"outline\": {\n    \"rings\": [\n      [\n        1,\n"
            "        2\n      ]\n    ]\n  },\n  \"z_scale\": 5\n}\n");

  // A key of the wrong kind reads as absent.
  put(base + ".json", "{\"crs\": 4326, \"z_scale\": \"ten\"}");
  // A number where text is due reads as empty text, and text where a number is due as a scale of
  // 1.
  EXPECT_EQ(read_sidecar(base)->crs(), "");
  EXPECT_EQ(read_sidecar(base)->z_scale(), 1);
}

TEST(SiteSidecar, DamagedFileIsAnErrorNamingIt) {
  const std::string base = fixture_folder("sidecar_bad") + "/SITE";
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"crs\": ", "is not valid JSON: unexpected end at byte 9"},
      {"[1]", "does not hold a JSON object"},
  };
  for (const auto& c : cases) {
    put(base + ".json", c.text);
    try {
      read_sidecar(base);
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      // The parser's message is carried inside the sidecar's: the first text is 8 bytes long, so
      // its end is met at byte 9. The second is valid JSON and is refused for being an array.
      EXPECT_EQ(std::string(e.what()), "'" + base + ".json' " + c.message);
    }
  }
}

}  // namespace
