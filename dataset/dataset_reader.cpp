/*
 * Serves a file through a sliding window of one buffer. Callers want() bytes, read them at data(),
 * then consume() them; refill runs when the window holds too few. While a file is open, the stdio
 * position stands at the file offset of end_, and refill, seek and read_into each keep that true.
 */
#include "dataset/dataset_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "host/failure.h"
#include "host/files.h"

namespace {

constexpr std::size_t FIRST_READ_AFTER_SEEK = 64
                                              << 10;  // bytes: a record at an offset is often short

}  // namespace

host::FailureScreen failure_screen(DatasetReader::Mode mode) {
  return mode == DatasetReader::Mode::graphics ? host::FailureScreen::text
                                               : host::FailureScreen::as_is;
}

bool DatasetReader::open(const std::string& name, Mode mode) {
  close();
  name_ = name;
  mode_ = mode;
  file_ = host::open_read(name);
  if (!file_) return false;
  // An unknown length counts as unlimited, so seek then refuses no offset for lying past the end.
  size_ = std::numeric_limits<std::int64_t>::max();
  if (std::fseek(file_, 0, SEEK_END) == 0) {
    const long end = std::ftell(file_);
    if (end >= 0) size_ = end;
  }
  std::fseek(file_, 0, SEEK_SET);
  // A file of 100 bytes gets a capacity of 4096, one of 10000 bytes gets 10000, and a 3 MB one
  // gets 1 MiB. New memory is made by the first refill, which leaves limit_buffer time to lower
  // the figure.
  const std::size_t capacity =
      static_cast<std::size_t>(std::clamp<std::int64_t>(size_, MIN_WANT, BUFFER_SIZE));
  if (capacity != capacity_) buffer_.reset();
  capacity_ = capacity;
  window_ = cur_ = end_ = buffer_.get();
  window_pos_ = 0;
  next_read_ = BUFFER_SIZE;
  return true;
}

void DatasetReader::limit_buffer(std::size_t bytes) {
  if (!buffer_) capacity_ = std::min(capacity_, std::max(bytes, MIN_WANT));
}

void DatasetReader::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  window_ = cur_ = end_ = buffer_.get();
  window_pos_ = 0;
}

bool DatasetReader::refill(std::size_t n) {
  if (!file_) return false;
  if (!buffer_) {
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
    window_ = cur_ = end_ = buffer_.get();
  }
  const std::size_t kept = available();
  // Taken before the pointers move, since position() is computed from them.
  const std::int64_t pos = position();
  if (kept > 0) std::memmove(buffer_.get(), cur_, kept);
  window_ = cur_ = buffer_.get();
  end_ = window_ + kept;
  window_pos_ = pos;
  const std::size_t room = capacity_ - kept;
  // n is at most MIN_WANT and capacity_ is no less, so room covers what is missing.
  const std::size_t ask = std::min(room, std::max(next_read_, n > kept ? n - kept : 0));
  end_ += std::fread(end_, 1, ask, file_);
  next_read_ = std::min(BUFFER_SIZE, next_read_ * 2);
  return available() >= n;
}

bool DatasetReader::seek(std::int64_t offset) {
  if (!file_ || offset < 0 || offset > size_) return false;
  // Inside the window, its end included, only the cursor moves, and the stdio position stays right
  // for the next refill.
  if (offset >= window_pos_ && offset <= window_pos_ + (end_ - window_)) {
    cur_ = window_ + (offset - window_pos_);
    return true;
  }
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
  window_ = cur_ = end_ = buffer_.get();
  window_pos_ = offset;
  // Reads grow again from here: 64 KiB, 128 KiB and so on up to 1 MiB, as far as the buffer has
  // room.
  next_read_ = FIRST_READ_AFTER_SEEK;
  return true;
}

std::size_t DatasetReader::read_into(std::uint8_t* dst, std::size_t n) {
  const std::size_t buffered = std::min(n, available());
  if (buffered > 0) std::memcpy(dst, cur_, buffered);
  cur_ += buffered;
  if (buffered == n || !file_) return buffered;
  const std::size_t direct = std::fread(dst + buffered, 1, n - buffered, file_);
  // The window is used up by now, so position() is the offset where the direct read began.
  window_pos_ = position() + static_cast<std::int64_t>(direct);
  window_ = cur_ = end_ = buffer_.get();
  return buffered + direct;
}

std::size_t DatasetReader::read_at(std::int64_t offset, std::uint8_t* dst, std::size_t n) const {
  if (!file_ || offset < 0) return 0;
  return host::read_at(file_, offset, dst, n);
}

void DatasetReader::damaged(const char* format, ...) const {
  char text[1024];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw host::Failure(text, failure_screen(mode_));
}
