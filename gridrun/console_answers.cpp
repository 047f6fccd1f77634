#include "gridrun/console_answers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"

const char* const NOT_A_NUMBER = "That is not a number -- give it again\n";
const char* const OUT_OF_RANGE = "That value is out of range -- give it again\n";

namespace {

constexpr std::size_t LINE_SIZE = 256;  // bytes of a typed line, the terminator included

const char* const LINE_TOO_LONG = "That line is too long -- give it again\n";

// Prints the prompt and reads lines until one fits the line buffer whole: a line cut
// short could still read as a number or a word, but not the one typed.
std::string read_answer_line(const char* prompt) {
  for (;;) {
    platform::console_write(prompt);
    char line[LINE_SIZE];
    if (platform::console_read_line(line, sizeof line)) return line;
    platform::console_write(LINE_TOO_LONG);
  }
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Returns nullptr for a whole-line number, else the reason it is not one. An integer out
// of range saturates, so that the caller's range check refuses it.
const char* parse_integer(const std::string& line, long long& value) {
  const std::string text(trimmed(line));
  if (text.empty()) return NOT_A_NUMBER;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' ? nullptr : NOT_A_NUMBER;
}

// Words such as "inf" and "nan" are not numbers; digits beyond the double range are out
// of range. A value too small for a double becomes 0 or a denormal, as typed.
const char* parse_real(const std::string& line, double& value) {
  const std::string text(trimmed(line));
  if (text.empty()) return NOT_A_NUMBER;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  if (*end != '\0') return NOT_A_NUMBER;
  if (std::isfinite(value)) return nullptr;
  const bool spelled = std::any_of(text.begin(), text.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E';
  });
  return spelled ? NOT_A_NUMBER : OUT_OF_RANGE;
}

template <typename T, typename Parse>
T ask_value(const char* prompt, const AnswerCheck<T>& check, Parse parse) {
  for (;;) {
    T value{};
    const char* refusal = parse(read_answer_line(prompt), value);
    if (!refusal) refusal = check(value);
    if (!refusal) return value;
    platform::console_write(refusal);
  }
}

}  // namespace

bool answer_yes() {
  const int key = platform::read_key();
  if (key == 0) platform::read_key();
  return key == 'y';
}

long long ask_integer(const char* prompt, const AnswerCheck<long long>& check) {
  return ask_value<long long>(prompt, check, parse_integer);
}

double ask_real(const char* prompt, const AnswerCheck<double>& check) {
  return ask_value<double>(prompt, check, parse_real);
}

std::string ask_word(const char* prompt, std::size_t max_length) {
  for (;;) {
    const std::string line = read_answer_line(prompt);
    const std::string_view word = trimmed(line);
    bool one_word = !word.empty() && word.size() <= max_length;
    for (char c : word) one_word = one_word && !std::isspace(static_cast<unsigned char>(c));
    if (one_word) return std::string(word);
    platform::console_printf(
        "The name must be one word of at most %zu characters -- give it again\n", max_length);
  }
}
