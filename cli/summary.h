// Where a batch program's summary goes: stdout, flushed line by line so that it comes
// before anything later on stderr; nowhere when the user asked for quiet (-q).
#pragma once

#include <cstdio>

namespace cli {

class Summary {
 public:
  explicit Summary(bool quiet) : out_(quiet ? nullptr : stdout) {}
  bool shown() const { return out_ != nullptr; }
  // The stream to write to, or nullptr when quiet.
  std::FILE* stream() const { return out_; }
  // Sends what was written to the stream on its way.
  void flush() const {
    if (out_) std::fflush(out_);
  }
  // One printf-style piece of the summary.
  [[gnu::format(printf, 2, 3)]] void print(const char* format, ...) const;

 private:
  std::FILE* out_;
};

}  // namespace cli
