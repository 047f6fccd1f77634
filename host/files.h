// Read-only opening of files, and reads at an offset that several threads may share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// Opens name for reading when it is a regular file; a name that does not exist is
// looked up again in its directory ignoring letter case (datasets copied from DOS
// disks). The open never blocks: a FIFO, a device or a folder gives nullptr, as does a
// name that is not there.
std::FILE* open_read(const std::string& name);

// Up to n bytes at offset of the file into dst, leaving its position (and its stdio
// buffer) alone, so several threads may read one file at once. Fewer only at the end of
// the file or on a read error.
std::size_t read_at(std::FILE* file, std::int64_t offset, void* dst, std::size_t n);

// The same, telling a name that is there but no regular file (not_regular) from one that
// is missing.
std::FILE* open_read(const std::string& name, bool& not_regular);

}  // namespace host
