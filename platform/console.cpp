/*
 * Sends text to stdout and to the backend, and builds an echoing line editor on top of key reads.
 * Formatted output funnels through console_vprintf into console_write, which gives the backend a
 * turn before the bytes go out and hands it the same bytes afterwards. Typed characters are echoed
 * by that route too.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/keyboard.h"

namespace platform {

void console_write(std::string_view text) {
  backend().before_console_output();
  std::fwrite(text.data(), 1, text.size(), stdout);
  backend().console_echo(text);
}

void console_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  console_vprintf(format, args);
  va_end(args);
}

void console_vprintf(const char* format, std::va_list args) {
  char small[512];
  std::va_list again;
  // The first vsnprintf consumes args, so the second pass for long output needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminator: 511 characters still fit, 512 take the heap path.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    console_write(std::string_view(small, static_cast<std::size_t>(n)));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  big.resize(static_cast<std::size_t>(n));
  console_write(big);
}

bool console_read_line(char* buffer, std::size_t size) {
  std::size_t count = 0;
  bool whole = true;
  std::fflush(stdout);
  for (;;) {
    const int key = read_key();
    if (key == 0) {
      read_key();  // an extended key's scan code: nothing to type
      continue;
    }
    if (key == CHAR_ENTER || key == '\n') break;
    if (key == CHAR_BACKSPACE) {
      if (count > 0) {
        --count;
        console_write("\b \b");
      }
    } else if (key >= 32 && key != 127) {
      // One byte stays reserved for the terminator: with size 4 the fourth character is dropped,
      // and a later Backspace does not make whole true again.
      if (count + 1 >= size) {
        whole = false;
      } else {
        buffer[count++] = static_cast<char>(key);
        const char c = static_cast<char>(key);
        console_write(std::string_view(&c, 1));
      }
    }
    std::fflush(stdout);
  }
  console_write("\n");
  std::fflush(stdout);
  if (size > 0) buffer[count] = '\0';
  return whole;
}

}  // namespace platform
