// The characters of the text screen outside it: code page 437 to Unicode, as UTF-8; and
// names made safe to print on the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace host {

char32_t cp437_to_unicode(unsigned char c);
void append_utf8(std::string& out, char32_t c);

// A name (of a file, a dataset) as it may be printed: control characters (C0, DEL, the
// C1 range U+0080..U+009F) and bytes outside well-formed UTF-8 are written as \xNN, so
// that a name cannot move the cursor, recolour or retitle the terminal. Everything else
// is kept, backslashes too (DOS paths).
std::string terminal_safe(std::string_view name);

}  // namespace host
