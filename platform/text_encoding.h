// The characters of the text screen outside it: code page 437 to Unicode, as UTF-8.
#pragma once

#include <string>

namespace platform {

char32_t cp437_to_unicode(unsigned char c);
void append_utf8(std::string& out, char32_t c);

}  // namespace platform
