/*
 * Saves the screen as a PNG named from a base name and the local time. save_screenshot asks
 * pictures_folder for the folder, finds a free name there, then writes through write_whole. The
 * strip is written only once the screen's file is in place, and its name is taken from that
 * file's.
 */
#include "platform/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/snapshot.h"

namespace platform {

namespace {

// stat follows symbolic links, so a link to a folder counts as one.
bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// XDG_PICTURES_DIR from user-dirs.dirs: a quoted value, "$HOME/..." or an absolute path.
std::string xdg_pictures(const std::string& home) {
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With home "/h/u", "$HOME/Pics" becomes "/h/u/Pics"; a relative value is skipped.
    if (v.rfind("$HOME", 0) == 0) {
      v = home + v.substr(5);
    } else if (v.empty() || v[0] != '/') {
      continue;
    }
    // No early exit: when several lines set the folder, the last usable one wins.
    found = v;
  }
  return found;
}

// Writes through a temporary name in the same folder, renamed when whole; nothing is left
// on failure.
template <typename Write>
bool write_whole(const std::string& path, std::string& error, Write&& write) {
  // Staying in one folder keeps the rename within one file system, which rename needs.
  const std::string temporary = path + ".part";
  std::string why;
  if (!write(temporary, why)) {
    // The message is made before the remove, which can change errno itself.
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot rename to " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string pictures_folder() {
  const std::string home = env("HOME");
  if (const std::string xdg = xdg_pictures(home); is_folder(xdg)) return xdg;
  if (!home.empty() && is_folder(home + "/Pictures")) return home + "/Pictures";
  return ".";
}

std::string screenshot_name(const std::string& base, std::time_t t) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole base;
  // "a/b" gives "b", and "a/" gives the empty name replaced below.
  std::string name = base.substr(base.find_last_of("/\\") + 1);
  if (name.empty()) name = "screen";
  std::tm local{};
  localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
  return "isocheck-" + name + "-" + when + ".png";
}

std::string save_screenshot(const std::string& base, std::string& error,
                            const StripPicture& strip) {
  const std::string first = pictures_folder() + "/" + screenshot_name(base, std::time(nullptr));
  // A second picture within the same second gets a number rather than replacing the first.
  std::string path = first;
  for (int n = 2; access(path.c_str(), F_OK) == 0; ++n) {
    // Cuts the four characters of ".png" from the first name each time, so numbers don't pile up:
    // "-2", then "-3".
    path = first.substr(0, first.size() - 4) + "-" + std::to_string(n) + ".png";
  }
  if (!write_whole(path, error, [](const std::string& temporary, std::string& why) {
        return write_snapshot(temporary, why);
      })) {
    return {};
  }
  if (strip.argb && strip.rows > 0) {
    const std::string beside = path.substr(0, path.size() - 4) + "-status.png";
    // The result is ignored: a strip that fails sets error, yet the screen's path is still
    // returned, so callers tell success by the path.
    write_whole(beside, error, [&](const std::string& temporary, std::string&) {
      return write_picture_png(temporary, strip.argb, strip.width, strip.rows);
    });
  }
  return path;
}

}  // namespace platform
