/*
 * Splits one fuzzer input into the .hdr, .atr and .bin files of a dataset, and provides a scratch
 * folder that is made on the first call of folder() and removed at exit.
 */
#include "tests/fuzz/fuzz_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace fuzz {

const std::string& folder() {
  static const std::string dir = [] {
    std::random_device r;
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const auto root = std::filesystem::is_directory(shm, ec) ? shm
                                                             : std::filesystem::temp_directory_path();
    const auto d = root / ("isocheck-fuzz-" + std::to_string(r()) + std::to_string(r()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  // The fuzzer ends by exit() when its time is up.
  static const bool cleared = std::atexit([] {
                                // Registered after dir is built, so it runs before dir is
                                // destroyed.
                                std::error_code ec;
                                std::filesystem::remove_all(dir, ec);
                              }) == 0;
  (void)cleared;
  return dir;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool unpack_dataset(const std::uint8_t* data, std::size_t size, const std::string& base,
                    std::uint8_t& options) {
  if (size < 5) return false;
  // The lengths are little-endian: bytes 16 and 1 give 16 + 1 * 256 = 272.
  std::size_t hdr_len = data[0] | data[1] << 8, atr_len = data[2] | data[3] << 8;
  options = data[4];
  data += 5;
  size -= 5;
  // Lengths past the end are cut, not refused: with 20 bytes left, 16 and 10 become 16 and 4, and
  // .bin is empty.
  hdr_len = std::min(hdr_len, size);
  atr_len = std::min(atr_len, size - hdr_len);
  write_file(base + ".hdr", data, hdr_len);
  write_file(base + ".atr", data + hdr_len, atr_len);
  write_file(base + ".bin", data + hdr_len + atr_len, size - hdr_len - atr_len);
  return true;
}

}  // namespace fuzz
