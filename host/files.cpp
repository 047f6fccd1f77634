#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>


namespace host {

namespace {

// Opens without blocking, so a FIFO or a device cannot hold the open, then keeps only a
// regular file. not_regular tells a file that is there but no regular file from one
// that is missing.
std::FILE* open_regular(const std::string& path, bool& not_regular) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    not_regular = true;
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

// The name as given, else the one name in its directory that equals it ignoring case.
std::FILE* open_any_case(const std::string& name, bool& not_regular) {
  not_regular = false;
  if (std::FILE* f = open_regular(name, not_regular)) return f;
  if (not_regular || errno != ENOENT) return nullptr;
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
  return open_regular(slash == std::string::npos ? found : dir + found, not_regular);
}

}  // namespace

std::size_t read_at(std::FILE* file, std::int64_t offset, void* dst, std::size_t n) {
  const int fd = ::fileno(file);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(dst) + got, n - got,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

std::FILE* open_read(const std::string& name) {
  bool not_regular = false;
  return open_any_case(name, not_regular);
}

std::FILE* open_read(const std::string& name, bool& not_regular) {
  return open_any_case(name, not_regular);
}

}  // namespace host
