/*
 * Turns single code page 437 bytes into Unicode code points, encodes code points as UTF-8, and
 * separately filters byte strings for printing. The filter walks its input from the front:
 * printable ASCII and sequences the UTF-8 check accepts are copied unchanged, and other bytes are
 * escaped one at a time. No state is kept between calls.
 */
#include "host/text_encoding.h"

namespace host {

namespace {

// Code page 437, 80h..FFh.
constexpr char32_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

char32_t cp437_to_unicode(unsigned char c) {
  if (c >= 0x80) return CP437_HIGH[c - 0x80];
  // NUL becomes a space; the other control codes and 7Fh become a middle dot, which FAh also maps
  // to, so the mapping cannot be reversed.
  if (c < 0x20 || c == 0x7F) return c == 0 ? U' ' : U'\u00B7';
  return c;
}

// The lead byte's high bits give the length and each later byte carries six bits: U+2591 becomes
// E2 96 91.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Bytes of the well-formed UTF-8 sequence at the start of s whose code point is not a
// C1 control; 0 when there is none.
std::size_t printable_sequence(std::string_view s) {
  // Reads s[0] unchecked, so s must not be empty; the loop in terminal_safe ensures that.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  char32_t min = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the name is refused before its missing bytes are read.
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (at(i) & 0x3F);
  }
  // min refuses overlong forms: E0 80 80 decodes to 0, below 800h. Surrogates and values above
  // 10FFFFh are refused too.
  const bool well_formed = c >= min && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
  return well_formed && (c < 0x80 || c > 0x9F) ? length : 0;
}

}  // namespace

std::string terminal_safe(std::string_view name) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const auto b = static_cast<unsigned char>(name.front());
    std::size_t keep = 0;
    if (b >= 0x20 && b < 0x7F) keep = 1;
    if (b >= 0x80) keep = printable_sequence(name);
    // Only one byte is consumed, so decoding resumes at the very next one: C2 85 (U+0085) comes
    // out as \xc2\x85.
    if (keep == 0) {
      out += "\\x";
      out += HEX[b >> 4];
      out += HEX[b & 0x0F];
      keep = 1;
    } else {
      out.append(name.substr(0, keep));
    }
    name.remove_prefix(keep);
  }
  return out;
}

}  // namespace host
