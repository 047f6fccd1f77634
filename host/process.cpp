#include "host/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace host {

bool stderr_is_terminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string find_program(const std::string& name, const char* path_list) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  std::string default_list;
  if (path_list == nullptr) {
    default_list.resize(::confstr(_CS_PATH, nullptr, 0));
    if (!default_list.empty()) {
      ::confstr(_CS_PATH, default_list.data(), default_list.size());
      default_list.pop_back();  // the terminator confstr counts
    }
    path_list = default_list.c_str();
  }
  std::string_view rest = path_list;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

}  // namespace host
