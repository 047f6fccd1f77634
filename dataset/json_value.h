// A small JSON value: enough to read and write the dataset's sidecar without a library.
// Objects keep their keys in the order read or set, so a file written back keeps every
// key another program put there. Numbers are doubles.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::vector<std::pair<std::string, JsonValue>>;

  JsonValue() = default;  // null
  JsonValue(bool b) : v_(b) {}
  JsonValue(double d) : v_(d) {}
  JsonValue(int i) : v_(static_cast<double>(i)) {}
  JsonValue(std::string s) : v_(std::move(s)) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  JsonValue(Array a) : v_(std::move(a)) {}
  JsonValue(Object o) : v_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  const bool* boolean() const { return std::get_if<bool>(&v_); }
  const double* number() const { return std::get_if<double>(&v_); }
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const Array* array() const { return std::get_if<Array>(&v_); }
  const Object* object() const { return std::get_if<Object>(&v_); }
  Object* object() { return std::get_if<Object>(&v_); }

  // The member of an object by key; nullptr when absent or not an object.
  const JsonValue* find(std::string_view key) const;
  // Sets the member of an object (added at the end when new); the value becomes an
  // object first when it is not one.
  void set(std::string_view key, JsonValue value);
  // Removes the member of an object, if there.
  void erase(std::string_view key);

  // Two-space indented text ending in a newline; strings in UTF-8 as given, control
  // characters, quotes and backslashes escaped.
  std::string text() const;

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> v_;
};

// The value of a whole JSON text. Throws std::runtime_error naming what is wrong and at
// which byte.
JsonValue parse_json(std::string_view text);
