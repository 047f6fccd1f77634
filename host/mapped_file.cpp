/*
 * The constructor maps the file and the destructor unmaps it; the descriptor is closed at once,
 * since a mapping outlives it.
 */
#include "host/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace host {

MappedFile::MappedFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno before the message is built.
    const int e = errno;
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot read '" + path.string() + "': " + std::strerror(e));
  }
  size_ = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file keeps data_ null and size_ 0.
  if (size_ > 0) {
    void* m = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
      const int e = errno;
      ::close(fd);
      throw std::runtime_error("cannot map '" + path.string() + "': " + std::strerror(e));
    }
    data_ = static_cast<std::uint8_t*>(m);
  }
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (data_) munmap(data_, size_);
}

}  // namespace host
