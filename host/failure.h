// A failure the shared code cannot go on from. It is thrown, never ended on the spot:
// each program's main (the interactive program's start-up and command loop) decides how
// the process ends. The interactive program shows the message as it always has, from
// the text screen when `screen` says so; a batch program prints it on stderr after its
// own name and ends with status 1.
#pragma once

#include <exception>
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

}  // namespace host
