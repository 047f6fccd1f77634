// What the libFuzzer targets share: a private folder for the files an input becomes
// (in memory when /dev/shm is there: the writers fsync), and the dataset an input packs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The target's folder, made once and removed when the fuzzer ends.
const std::string& folder();

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);

// A packed dataset: hdr length (2 bytes, little-endian), atr length (2 bytes), one
// options byte, then the header, attribute and point files one after another (each cut
// to what is there). Writes base.hdr, .atr, .bin; the options byte into options. False
// when the input is too short.
bool unpack_dataset(const std::uint8_t* data, std::size_t size, const std::string& base,
                    std::uint8_t& options);

}  // namespace fuzz
