/*
 * Opens files for reading by exact name, then by a case-insensitive match in the same directory,
 * and builds configuration paths from environment variables. Only the last path component is
 * matched loosely; the directory part must be spelt exactly. Building a path does not check that
 * the file exists.
 */
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>

#include <cstdlib>

namespace platform {

std::FILE* open_read(const std::string& name) {
  if (std::FILE* f = std::fopen(name.c_str(), "rb")) return f;
  const auto slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return nullptr;
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, leaf.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return nullptr;
  return std::fopen((slash == std::string::npos ? found : dir + found).c_str(), "rb");
}

std::string config_file(const std::string& name) {
  // A variable set to an empty string counts as unset.
  if (const char* dir = std::getenv("ISOCHECK_CONFIG_DIR"); dir && *dir) {
    return std::string(dir) + "/" + name;
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/isocheck/" + name;
  }
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/isocheck/" + name;
}

}  // namespace platform
