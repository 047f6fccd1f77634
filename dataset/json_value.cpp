/*
 * Reads JSON text into JsonValue trees and writes such trees back as text. Parsing is one forward
 * pass by recursive descent: value() picks a branch from the next character, and the helpers it
 * calls all advance one shared offset. A failure throws, so no partial tree reaches the caller.
 * Writing walks the tree recursively and appends to a single string. Objects are vectors of pairs
 * searched from the front, which keeps their order and lets duplicate keys exist.
 */
#include "dataset/json_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int MAX_DEPTH = 256;  // nesting past this is refused, not recursed into

// Holds a view of the text, not a copy, so the text must outlive the parse.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  JsonValue document() {
    JsonValue v = value(0);
    blanks();
    if (at_ < s_.size()) fail("text after the value");
    return v;
  }

 private:
  // The offset counts from zero and the message from one: in "1 2" the stray 2 is at offset 2 and
  // is reported as byte 3. Code that has already stepped over a bad character moves back before
  // calling this.
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(at_ + 1));
  }

  void blanks() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) {
      ++at_;
    }
  }

  // Blanks are skipped even when the character does not match, so a failed expect() reports the
  // first byte that is not blank.
  bool take(char c) {
    blanks();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "'");
  }

  // A mismatch leaves the position alone, so value() can try one word after another. What follows
  // the word is left to the caller: "truex" gives true, then document() refuses the x.
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  JsonValue value(int depth) {
    // The outermost value has depth 0, so 257 nested brackets pass and a 258th is refused. This
    // bounds the stack used.
    if (depth > MAX_DEPTH) fail("nesting too deep");
    blanks();
    if (at_ >= s_.size()) fail("unexpected end");
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      JsonValue::Object o;
      // The empty object is caught here because each pass of the loop demands a key, which also
      // refuses a trailing comma.
      if (take('}')) return o;
      do {
        blanks();
        if (at_ >= s_.size() || s_[at_] != '"') fail("expected a key");
        std::string key = string();
        expect(':');
        // Equal keys are not looked for, so duplicates stay in the order read.
        o.emplace_back(std::move(key), value(depth + 1));
      } while (take(','));
      expect('}');
      return o;
    }
    if (c == '[') {
      ++at_;
      JsonValue::Array a;
      if (take(']')) return a;
      do {
        a.push_back(value(depth + 1));
      } while (take(','));
      expect(']');
      return a;
    }
    if (c == '"') return string();
    if (word("true")) return true;
    if (word("false")) return false;
    if (word("null")) return {};
    // Whatever is left must be a number; the ] in "[1,]" ends up here and fails with "expected a
    // value".
    return number();
  }

  JsonValue number() {
    // JSON's grammar: -?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    if (at_ < s_.size() && s_[at_] == '0') {
      // A leading zero ends the integer part: in "01" the 1 is left over for the caller to refuse.
      ++at_;
    } else if (!digits()) {
      at_ = start;
      fail("expected a value");
    }
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) fail("expected digits after '.'");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) fail("expected an exponent");
    }
    double d = 0;
    // The span already fits the grammar, so only the range can fail, as with 1e999. from_chars
    // ignores the locale.
    const auto r = std::from_chars(s_.data() + start, s_.data() + at_, d);
    if (r.ec != std::errc()) fail("number out of range");
    return d;
  }

  unsigned hex4() {
    if (at_ + 4 > s_.size()) fail("short \\u escape");
    unsigned u = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[at_++];
      u <<= 4;
      if (h >= '0' && h <= '9') {
        u |= h - '0';
      } else if (h >= 'a' && h <= 'f') {
        u |= h - 'a' + 10;
      } else if (h >= 'A' && h <= 'F') {
        u |= h - 'A' + 10;
      } else {
        --at_;
        fail("bad \\u escape");
      }
    }
    return u;
  }

  // Lead byte first, then six bits per following byte: 0xE9 becomes C3 A9.
  static void utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string string() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) fail("unterminated string");
      const char c = s_[at_++];
      if (c == '"') return out;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
      // count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        --at_;
        fail("control character in a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) fail("unterminated string");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
            at_ += 2;
            const unsigned low = hex4();
            if (low < 0xDC00 || low >= 0xE000) fail("bad surrogate pair");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          utf8(out, cp);
          break;
        }
        default:
          --at_;
          fail("bad escape");
      }
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

void quoted(std::string& out, const std::string& s) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(c));
          out += u;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// indent is the level of the line the value starts on. No newline follows the value; the caller
// adds it, after any comma.
void write(std::string& out, const JsonValue& v, int indent) {
  const std::string pad(2 * (indent + 1), ' ');
  if (const bool* b = v.boolean()) {
    out += *b ? "true" : "false";
  } else if (const double* d = v.number()) {
    if (!std::isfinite(*d)) {
      out += "null";  // JSON has no infinities
    } else {
      char s[32];
      // Gives the shortest digits that read back as the same double, which fit the buffer.
      const auto r = std::to_chars(s, s + sizeof s, *d);
      out.append(s, r.ptr);
    }
  } else if (const std::string* s = v.string()) {
    quoted(out, *s);
  } else if (const JsonValue::Array* a = v.array()) {
    if (a->empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t k = 0; k < a->size(); ++k) {
      out += pad;
      write(out, (*a)[k], indent + 1);
      out += k + 1 < a->size() ? ",\n" : "\n";
    }
    out += std::string(2 * indent, ' ') + "]";
  } else if (const JsonValue::Object* o = v.object()) {
    if (o->empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (std::size_t k = 0; k < o->size(); ++k) {
      out += pad;
      quoted(out, (*o)[k].first);
      out += ": ";
      write(out, (*o)[k].second, indent + 1);
      out += k + 1 < o->size() ? ",\n" : "\n";
    }
    out += std::string(2 * indent, ' ') + "}";
  } else {
    out += "null";
  }
}

}  // namespace

// With duplicate keys the first one wins, and set() replaces that same one.
const JsonValue* JsonValue::find(std::string_view key) const {
  if (const Object* o = object()) {
    for (const auto& [k, v] : *o) {
      if (k == key) return &v;
    }
  }
  return nullptr;
}

void JsonValue::set(std::string_view key, JsonValue value) {
  // A value of another type is discarded here, which also keeps the std::get below from throwing.
  if (!object()) v_ = Object{};
  Object& o = std::get<Object>(v_);
  for (auto& [k, v] : o) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  o.emplace_back(std::string(key), std::move(value));
}

void JsonValue::erase(std::string_view key) {
  if (Object* o = object()) {
    // Unlike set(), this reaches every duplicate of the key.
    std::erase_if(*o, [&](const auto& member) { return member.first == key; });
  }
}

std::string JsonValue::text() const {
  std::string out;
  write(out, *this, 0);
  out += '\n';
  return out;
}

JsonValue parse_json(std::string_view text) { return Parser(text).document(); }
