/*
 * Finds programs and modules by building absolute paths from a directory list or from the
 * executable's own folder. The search returns the first candidate that passes the file test, while
 * the module list is returned untested, for the caller to try in order.
 */
#include "host/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

namespace host {

bool stderr_is_terminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string find_program(const std::string& name, const char* path_list) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  // Declared outside the branch because path_list may point into it until the search ends.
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
    // With "/usr/bin::/bin", /usr/bin is tried, the empty entry skipped, then /bin tried.
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (is_program(candidate)) return candidate;
  }
  return {};
}

bool is_program(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string executable_folder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  // "/usr/bin/prog" gives "/usr/bin"; "/prog" gives "/", not an empty string.
  return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

std::vector<std::string> module_candidates(const char* env, const std::string& name) {
  // A non-empty variable is the sole candidate, with no fallback to the folders below.
  if (const char* named = std::getenv(env); named && *named) return {named};
  const std::string folder = executable_folder();
  if (folder.empty()) return {};
  return {folder + "/../lib/isocheck/" + name, folder + "/" + name};
}

}  // namespace host
