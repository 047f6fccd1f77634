// The one writer of the three dataset files: segments streamed in order into NAME.hdr,
// NAME.atr and NAME.bin (dataset/dataset_layout.h) through large buffers, staged in the
// target folder and moved into place together only by commit(), so a failure never leaves
// a partial or mixed dataset. The interactive program never writes; the import does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/staged_output.h"

struct DatasetPoint {
  float lat, lon;  // degrees
};

class DatasetWriter {
 public:
  static constexpr std::int64_t MAX_SEGMENTS = 32767;         // the int16 counts
  static constexpr std::int64_t MAX_POINTS = 32767;           // of one segment: its int16 n
  static constexpr std::int64_t MAX_POINT_FILE = 0x7FFFFFFF;  // bytes: int32 offsets

  // Stages base.hdr, base.atr and base.bin, holding the dataset for the run. The
  // sidecar base.json belongs to it too. Throws std::runtime_error when the folder
  // cannot be written, another run holds the dataset, or (without overwrite) any of
  // its files exists.
  explicit DatasetWriter(const std::string& base, bool overwrite = true);
  // Without commit(), nothing of the dataset is left behind.
  DatasetWriter(const DatasetWriter&) = delete;
  DatasetWriter& operator=(const DatasetWriter&) = delete;

  // Whether one more segment of n points stays within the format's limits.
  bool fits(std::int64_t n) const;
  // Appends a segment: its Z and points, the boxes computed from them. Throws
  // std::length_error when !fits(points.size()), std::runtime_error when a write fails.
  void add(std::int32_t z, std::span<const DatasetPoint> points);

  std::int64_t segments() const { return segments_; }
  std::int64_t point_file_bytes() const { return bin_.size; }
  // Where another file of the dataset (its sidecar) is staged, to be moved in with it.
  std::filesystem::path side_file(const std::string& file_name) { return staged_->path(file_name); }

  // Writes the counts, closes the three files and moves them into place (the .atr last,
  // so a chooser never lists a dataset that is not whole). Throws std::runtime_error.
  void commit();

 private:
  struct File {
    ~File() {
      if (f) std::fclose(f);
    }
    std::string name;  // the final name, for messages
    std::FILE* f = nullptr;
    std::vector<std::uint8_t> buffer;
    std::int64_t size = 0;  // bytes written so far, buffered ones included
  };
  void open(File& file, const std::string& final_name);
  std::uint8_t* room(File& file, std::size_t n);
  void flush(File& file);
  void close(File& file);

  std::optional<host::StagedOutput> staged_;
  File hdr_, atr_, bin_;
  std::int64_t segments_ = 0;
};
