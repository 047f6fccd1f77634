// One dataset file read through one large buffer, with checked reads: the readers stream
// their fields out of the buffer instead of making one stdio call per field, and a file
// that ends too soon throws a host::Failure whose message names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/failure.h"

class DatasetReader {
 public:
  // How a damaged file ends the program: graphics may be on, or the screen is left as it is.
  enum class Mode { graphics, text };

  static constexpr std::size_t BUFFER_SIZE = 1 << 20;  // bytes, for files at least this long
  static constexpr std::size_t MIN_WANT = 4096;        // bytes want() always serves

  DatasetReader() = default;
  DatasetReader(const DatasetReader&) = delete;
  DatasetReader& operator=(const DatasetReader&) = delete;
  ~DatasetReader() { close(); }

  // Opens the file for binary reading; false when it cannot be opened.
  bool open(const std::string& name, Mode mode);
  void close();
  // Reads through a buffer of at most bytes (not under MIN_WANT) from now on, until the
  // next open: for readers of many threads at once, whose buffers stay in each core's
  // cache and are faulted in and given back in fewer pages. A buffer already made stays.
  void limit_buffer(std::size_t bytes);

  const std::string& name() const { return name_; }
  std::int64_t size() const { return size_; }  // bytes
  std::int64_t position() const { return window_pos_ + (cur_ - window_); }

  // Makes n bytes (at most MIN_WANT) available at data(); false when the file ends
  // first, with the rest of the file available.
  bool want(std::size_t n) { return static_cast<std::size_t>(end_ - cur_) >= n || refill(n); }
  const std::uint8_t* data() const { return cur_; }
  std::size_t available() const { return static_cast<std::size_t>(end_ - cur_); }
  void consume(std::size_t n) { cur_ += n; }

  // Positions the next read at offset from the start; false when it lies outside the file.
  bool seek(std::int64_t offset);

  // Copies up to n bytes into dst, buffered ones first; fewer only at the end of the file.
  std::size_t read_into(std::uint8_t* dst, std::size_t n);

  // Copies up to n bytes at offset into dst straight from the file, leaving the position
  // and the buffer alone: several threads may call it at once. Fewer only at the end of
  // the file (or when it cannot be read).
  std::size_t read_at(std::int64_t offset, std::uint8_t* dst, std::size_t n) const;

  // Throws the message as a host::Failure, shown from the text screen when graphics may
  // be on (Mode::graphics).
  [[noreturn]] void damaged(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  bool refill(std::size_t n);

  std::FILE* file_ = nullptr;
  std::string name_;
  Mode mode_ = Mode::graphics;
  std::int64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;  // bytes of buffer_: the file's size, within MIN_WANT..BUFFER_SIZE
  std::uint8_t* window_ = nullptr;  // buffered bytes: window_ .. end_, cursor cur_
  std::uint8_t* cur_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::int64_t window_pos_ = 0;          // file offset of window_
  std::size_t next_read_ = BUFFER_SIZE;  // smaller right after a seek
};

// How a failure met in a reader of this mode is shown.
host::FailureScreen failure_screen(DatasetReader::Mode mode);
