// The exclusive hold of one output for a whole run: a lock file ".NAME.lock" beside the
// target, locked with flock, so two runs never write the same output at once. Another
// run's hold is refused at once, never waited for. The lock file is removed when the
// hold ends; one left by a killed run is taken over by the next (flock ends with its
// process).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

class OutputLock {
 public:
  // Throws std::runtime_error when another process holds the target, or when the lock
  // file cannot be made.
  explicit OutputLock(const std::filesystem::path& target);
  // nullopt when another process (or another hold in this one) has it.
  static std::optional<OutputLock> try_take(const std::filesystem::path& target);
  ~OutputLock();
  OutputLock(OutputLock&& other) noexcept;
  OutputLock& operator=(OutputLock&&) = delete;
  OutputLock(const OutputLock&) = delete;

  // ".NAME.lock" beside target.
  static std::filesystem::path file_for(const std::filesystem::path& target);
  // Ends the hold now (the destructor does it otherwise).
  void release();

 private:
  OutputLock() = default;
  // 1 taken, 0 held by another, -1 error (errno set), -2 a file not ours at its name.
  int take(const std::filesystem::path& target);

  std::filesystem::path file_;
  int fd_ = -1;
};

}  // namespace host
