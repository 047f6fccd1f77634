// Temporary folders for the tests: each is made fresh under the system's temporary folder
// with a name no other process shares, and removed with everything in it afterwards.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();  // in the process that made it only: a forked child leaves it alone
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
  pid_t owner_;
};

// The whole file as bytes ("" when it cannot be read).
std::string file_contents(const std::string& path);

// A fresh, empty folder named after the running test and name, for helpers whose paths
// outlive their call: it lies in a TempDir of the test process, removed when the process
// ends. A second call with the same name empties it again.
std::string fixture_folder(const std::string& name);

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};
