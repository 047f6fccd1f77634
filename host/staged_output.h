// Output written under temporary names in its target folder and moved into place only
// when every part of it is whole. The files are written into a hidden staging folder
// beside the target (same file system, so the final renames cannot fail half-way for
// lack of room); a failure, an exception or an exit() on any path removes that folder,
// so the target folder never holds a partial output or a stray temporary.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

class StagedOutput {
 public:
  // Creates ".NAME.part-XXXXXX" in target's folder, NAME being target's file name.
  // Throws std::runtime_error when the folder cannot be created.
  explicit StagedOutput(const std::filesystem::path& target);
  ~StagedOutput();  // removes the staging folder unless committed
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Where the file of this name is written while staged. The names asked for are moved
  // first, in this order, at commit; anything else found in the staging folder (a
  // driver's side files) follows them.
  std::filesystem::path path(const std::string& file_name);
  const std::filesystem::path& folder() const { return folder_; }

  // Moves every staged file into the target folder, replacing files of the same names,
  // and removes the staging folder. Throws std::runtime_error when a rename fails.
  void commit();
  // Removes the staging folder and everything in it.
  void abandon();

 private:
  std::filesystem::path folder_;      // the staging folder
  std::filesystem::path target_dir_;  // where the files go
  std::vector<std::string> names_;    // asked for by path(), in order
  bool live_ = false;
};

}  // namespace host
