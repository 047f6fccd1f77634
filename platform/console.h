// Console output and line input, as the program's printf and scanf used them. Output goes
// to stdout and, headless, onto the emulated text screen at the console cursor.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace platform {

void console_write(std::string_view text);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_vprintf(const char* format, std::va_list args) __attribute__((format(printf, 1, 0)));

// Reads keys up to Enter, echoing them; Backspace removes the last character. Keeps at
// most size - 1 characters and a terminator; characters beyond are neither kept nor
// echoed. Extended keys are ignored. False when characters were left out.
bool console_read_line(char* buffer, std::size_t size);

}  // namespace platform
