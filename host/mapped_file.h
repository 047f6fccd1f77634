// A whole file mapped read-only into memory, for work that reads it back in any order
// without holding it on the heap: the kernel pages it in and out as it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace host {

class MappedFile {
 public:
  // Throws std::runtime_error naming the file when it cannot be opened or mapped.
  explicit MappedFile(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace host
