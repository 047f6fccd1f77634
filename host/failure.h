// A failure the shared code cannot go on from. It is thrown, never ended on the spot:
// each program's main (the interactive program's start-up and command loop) decides how
// the process ends. The interactive program shows the message as it always has, from
// the text screen when `screen` says so; a batch program prints it on stderr after its
// own name and ends with status 1.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace host {

enum class FailureScreen {
  as_is,  // printed on the console as it stands
  text,   // printed after leaving graphics for the text screen
};

class Failure : public std::exception {
 public:
  explicit Failure(std::string message, FailureScreen screen = FailureScreen::text)
      : message_(std::move(message)), screen_(screen) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  FailureScreen screen() const { return screen_; }

 private:
  std::string message_;
  FailureScreen screen_;
};

// The message as one line for a batch program's stderr: "PROGRAM: message" without the
// blank lines the interactive program's screens end it with.
std::string batch_message(const char* program, const Failure& failure);

// The failure of the lowest-numbered piece among threads that take numbered pieces of work
// in any order: the caller throws that one, so the message is the one a single thread,
// taking the pieces in turn, would meet first.
class FirstFailure {
 public:
  // Keeps failure if no lower piece has failed; from any thread.
  void keep(std::int64_t piece, const Failure& failure) {
    const std::lock_guard lock(mutex_);
    if (!failure_ || piece < piece_) {
      piece_ = piece;
      failure_ = failure;
    }
  }
  // Throws the failure kept, if any; once the threads are done.
  void rethrow() const {
    if (failure_) throw *failure_;
  }

 private:
  std::mutex mutex_;
  std::int64_t piece_ = 0;
  std::optional<Failure> failure_;
};

}  // namespace host
