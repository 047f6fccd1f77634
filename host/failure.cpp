/*
 * Trims a failure's text at both ends and puts the program's name before it.
 */
#include "host/failure.h"

namespace host {

std::string batch_message(const char* program, const Failure& failure) {
  std::string text = failure.message();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Only newlines go here; leading spaces stay.
  std::size_t start = 0;
  while (start < text.size() && text[start] == '\n') ++start;
  return std::string(program) + ": " + text.substr(start);
}

}  // namespace host
