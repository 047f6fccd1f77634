#include "host/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <stdexcept>

namespace host {

namespace fs = std::filesystem;

namespace {

// The lock files this process holds or is taking, so that a look for a killed run's
// (try_take) on one thread never takes the lock another thread is about to hold: several
// outputs may be staged at once (the tiles of a set).
std::mutex& held_lock() {
  static std::mutex m;
  return m;
}

std::set<std::string>& held_here() {
  static std::set<std::string> files;
  return files;
}

}  // namespace

fs::path OutputLock::file_for(const fs::path& target) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  return dir / ("." + target.filename().string() + ".lock");
}

int OutputLock::take(const fs::path& target) {
  file_ = file_for(target);
  // A holder removes the file before it lets go: the file locked must still be the one
  // at the name, else another run has made a new one meanwhile.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return 0;
      errno = e;
      return -1;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(file_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      // A file of this name that these programs did not write (not empty, nor a process
      // number) is someone else's: neither rewritten nor removed.
      char text[32] = {};
      const ssize_t got = ::pread(fd, text, sizeof text, 0);
      bool ours = got >= 0 && got < static_cast<ssize_t>(sizeof text);
      for (ssize_t i = 0; ours && i < got; ++i) {
        ours = (text[i] >= '0' && text[i] <= '9') || (text[i] == '\n' && i == got - 1);
      }
      if (!ours) {
        ::close(fd);
        errno = EEXIST;
        return -2;
      }
      fd_ = fd;
      // The holder's process, for the message another run gives.
      // A new file is not truncated: ext4 sends a file truncated to nothing to disk when
      // it is closed, which here waits on the file system's journal for nothing.
      const std::string pid = std::to_string(::getpid()) + "\n";
      if (got == 0 || ::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
      }
      return 1;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

OutputLock::OutputLock(const fs::path& target) {
  int r = 0;
  {
    const std::lock_guard guard(held_lock());
    if (held_here().insert(file_for(target).string()).second) {
      r = take(target);
      if (r != 1) held_here().erase(file_for(target).string());
    } else {
      file_ = file_for(target);
    }
  }
  if (r == 1) return;
  if (r == -2) {
    throw std::runtime_error("'" + file_.string() + "' is in the way of the lock file of '" +
                             target.string() + "': move it away");
  }
  if (r < 0) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    throw std::runtime_error("cannot write in folder '" + dir.string() + "': " +
                             std::strerror(errno));
  }
  std::string holder;
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) holder += text[i];
  }
  throw std::runtime_error("'" + target.string() + "' is being written by another run" +
                           (holder.empty() ? "" : " (process " + holder + ")") +
                           "; try again when it has ended");
}

std::optional<OutputLock> OutputLock::try_take(const fs::path& target) {
  const std::lock_guard guard(held_lock());
  if (held_here().count(file_for(target).string()) != 0) return std::nullopt;
  OutputLock lock;
  if (lock.take(target) != 1) return std::nullopt;
  return lock;
}

OutputLock::OutputLock(OutputLock&& other) noexcept
    : file_(std::move(other.file_)), fd_(other.fd_) {
  other.fd_ = -1;
}

OutputLock::~OutputLock() {
  release();
}

void OutputLock::release() {
  if (fd_ < 0) return;
  const std::lock_guard guard(held_lock());
  ::unlink(file_.c_str());
  ::close(fd_);
  fd_ = -1;
  held_here().erase(file_.string());
}

}  // namespace host
