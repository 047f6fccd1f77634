/*
 * Picks a configuration file's path from the environment, the first usable variable winning, and
 * opens it for reading.
 */
#include "platform/config_files.h"

#include <cstdlib>

#include "host/files.h"
#include "platform/process.h"

namespace platform {

std::string config_file(const std::string& name) {
  if (const char* dir = std::getenv("ISOCHECK_CONFIG_DIR"); dir && *dir) {
    return std::string(dir) + "/" + name;
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/isocheck/" + name;
  }
  // Unlike the two variables above, an empty HOME is not skipped: it gives /.config/isocheck/, and
  // only an unset one means the current directory.
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/isocheck/" + name;
}

std::FILE* open_config(const std::string& name) {
  const std::string path = config_file(name);
  bool not_regular = false;
  std::FILE* f = host::open_read(path, not_regular);
  if (not_regular) fail("Configuration file '%s' is not a regular file.\n\n", path.c_str());
  return f;
}

}  // namespace platform
