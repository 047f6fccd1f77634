/*
 * Builds the three files side by side, each through its own memory buffer. The constructor stages
 * them and leaves space for the counts; each add appends a header entry, a Z and a point record;
 * commit fills in the counts, closes the files and has staged_ move them. Appended bytes are
 * claimed through room, which flushes first when they would overfill the buffer. It also advances
 * the file's size, so bin_.size doubles as the offset of the next record.
 */
#include "dataset/dataset_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "dataset/dataset_layout.h"

namespace {

constexpr std::size_t BUFFER_BYTES = 1 << 20;

}  // namespace

DatasetWriter::DatasetWriter(const std::string& base, bool overwrite) {
  const std::string name = std::filesystem::path(base).filename().string();
  // Made first, as open asks it for paths. It is declared before the files, so on destruction
  // their handles close before it goes.
  staged_.emplace(base + ".atr", overwrite,
                  std::vector<std::string>{name + ".hdr", name + ".bin", name + ".json"});
  // Moved in this order at commit: the .atr, which the chooser lists, comes last.
  open(bin_, base + ".bin");
  open(hdr_, base + ".hdr");
  open(atr_, base + ".atr");
  // Counts are patched at commit; the point file's first record follows its count.
  std::uint8_t zero[COUNT_BYTES] = {};
  std::memcpy(room(hdr_, COUNT_BYTES), zero, COUNT_BYTES);
  std::memcpy(room(bin_, COUNT_BYTES), zero, COUNT_BYTES);
}

void DatasetWriter::open(File& file, const std::string& final_name) {
  file.name = final_name;
  const std::filesystem::path path =
      staged_->path(std::filesystem::path(final_name).filename().string());
  file.f = std::fopen(path.c_str(), "wb");
  if (!file.f) {
    throw std::runtime_error("cannot write '" + final_name + "': " + std::strerror(errno));
  }
  file.buffer.reserve(BUFFER_BYTES);
}

// The pointer holds until the next room or flush of the same file. A request must fit in
// BUFFER_BYTES for the reserved memory to suffice.
std::uint8_t* DatasetWriter::room(File& file, std::size_t n) {
  if (file.buffer.size() + n > BUFFER_BYTES) flush(file);
  const std::size_t at = file.buffer.size();
  file.buffer.resize(at + n);
  file.size += static_cast<std::int64_t>(n);
  return file.buffer.data() + at;
}

void DatasetWriter::flush(File& file) {
  if (!file.buffer.empty() &&
      std::fwrite(file.buffer.data(), 1, file.buffer.size(), file.f) != file.buffer.size()) {
    throw std::runtime_error("cannot write '" + file.name + "': " + std::strerror(errno));
  }
  file.buffer.clear();
}

void DatasetWriter::close(File& file) {
  flush(file);
  std::FILE* f = file.f;
  file.f = nullptr;
  if (std::fflush(f) != 0 || std::ferror(f) || std::fclose(f) != 0) {
    throw std::runtime_error("cannot write '" + file.name + "': " + std::strerror(errno));
  }
}

bool DatasetWriter::fits(std::int64_t n) const {
  // The record's end is tested, so its start fits the int32 offset; 3 points need 18 + 24 = 42
  // bytes.
  return segments_ < MAX_SEGMENTS && n >= 0 && n <= MAX_POINTS &&
         bin_.size + record_size(n) <= MAX_POINT_FILE;
}

void DatasetWriter::add(std::int32_t z, std::span<const DatasetPoint> points) {
  const auto n = static_cast<std::int64_t>(points.size());
  if (!fits(n)) {
    throw std::length_error("a segment of " + std::to_string(n) +
                            " points does not fit in the dataset");
  }
  // An empty segment keeps this zero box.
  float box[4] = {0, 0, 0, 0};  // lon lo, hi, lat lo, hi
  if (!points.empty()) {
    box[0] = box[1] = points[0].lon;
    box[2] = box[3] = points[0].lat;
    for (const DatasetPoint& p : points) {
      box[0] = std::min(box[0], p.lon);
      box[1] = std::max(box[1], p.lon);
      box[2] = std::min(box[2], p.lat);
      box[3] = std::max(box[3], p.lat);
    }
  }
  // bin_.size must be read before the record head takes its room: the first entry gets 2, and
  // after 3 points the next gets 44.
  store_header_entry(room(hdr_, HEADER_ENTRY_BYTES),
                     {static_cast<std::int32_t>(bin_.size), box[0], box[1], box[2], box[3]});
  store_i32le(room(atr_, ATTRIBUTE_BYTES), z);
  store_record_head(room(bin_, RECORD_HEAD_BYTES), static_cast<std::int16_t>(n), box);
  // Points go in runs that fill the buffer, one check of room per run.
  std::size_t done = 0;
  while (done < points.size()) {
    // 1048576 / 8 / 4 is 32768 points and fits allows 32767, so one run covers a segment.
    const std::size_t run =
        std::min(points.size() - done, std::max<std::size_t>(1, BUFFER_BYTES / POINT_BYTES / 4));
    std::uint8_t* p = room(bin_, run * POINT_BYTES);
    for (std::size_t i = 0; i < run; ++i, p += POINT_BYTES) {
      store_point(p, points[done + i].lat, points[done + i].lon);
    }
    done += run;
  }
  ++segments_;
}

void DatasetWriter::commit() {
  std::uint8_t count[COUNT_BYTES];
  store_i16le(count, static_cast<std::int16_t>(segments_));
  for (File* f : {&hdr_, &bin_}) {
    // Buffered bytes belong at the end of the file, so they go out before the seek to its start.
    flush(*f);
    if (std::fseek(f->f, 0, SEEK_SET) != 0 ||
        std::fwrite(count, 1, COUNT_BYTES, f->f) != COUNT_BYTES) {
      throw std::runtime_error("cannot write '" + f->name + "': " + std::strerror(errno));
    }
  }
  for (File* f : {&hdr_, &atr_, &bin_}) {
    close(*f);
    // f->size already includes the space left for a count, as the patch above bypasses room.
    staged_->expect_size(std::filesystem::path(f->name).filename().string(),
                         static_cast<std::uintmax_t>(f->size));
  }
  staged_->commit();
}
