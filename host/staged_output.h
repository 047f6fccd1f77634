// Output written under temporary names in its target folder and moved into place only
// when every part of it is whole and on disk.
//
// The target is held by an OutputLock for the whole run. Its files are written into a
// hidden staging folder beside it, ".NAME.part-XXXXXX/new/" (same file system, so the
// renames need no room). commit() checks every staged file (the sizes its writer
// declared), writes a journal of the renames, sends the staged files, the journal and
// their folders to disk (the fsyncs made at once, each failure a failure), moves the old
// files of the output aside into ".../old/", moves the new ones in (never over a file
// that appeared meanwhile) and marks the journal done (the mark and both folders
// synced at once). A failure
// or a signal at any step puts the old files back. A run killed half-way leaves its
// staging folder; the next run that writes into that folder finishes it (journal done)
// or rolls it back, and removes it. A failure, an exception or an exit() on any other
// path removes the staging folder, so the target folder never holds a partial output.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/output_lock.h"

namespace host {

class StagedOutput {
 public:
  // Takes target's lock (throws when another run holds it), recovers the staging
  // folders killed runs left in its folder, refuses an existing output unless
  // overwrite, and makes the staging folder. side_names: other files of the target's
  // folder that belong to the output (a format's side files): present ones count as
  // existing, and an overwrite moves them aside too, written anew or not. Throws
  // std::runtime_error.
  StagedOutput(const std::filesystem::path& target, bool overwrite,
               std::vector<std::string> side_names = {});
  ~StagedOutput();  // removes the staging folder unless committed
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Where the file of this name is written while staged. The names asked for are moved
  // first, in this order, at commit; anything else found in the staging folder (a
  // driver's side files) follows them.
  std::filesystem::path path(const std::string& file_name);
  // The folder the staged files are written in.
  const std::filesystem::path& folder() const { return new_dir_; }
  const std::filesystem::path& target() const { return target_; }
  // The writer's own count of the bytes of a staged file, checked against the file at
  // commit.
  void expect_size(const std::string& file_name, std::uintmax_t bytes);
  // Starts writing what is written so far of a staged file to disk, without waiting for
  // it, so that the commit's fsync has little left to wait for. Its failures are the
  // fsync's to report.
  void start_writeback(const std::string& file_name);

  // Checks and moves every staged file into the target folder, replacing the old
  // output's files, and removes the staging folder. Throws std::runtime_error, or
  // host::Interrupted when SIGINT, SIGTERM or SIGHUP came under the hold before the
  // commit was complete; either way the old output is back as it was.
  void commit();
  // Removes the staging folder and everything in it.
  void abandon();

  // Commits several outputs as one: all are checked before any is moved, and a failure
  // at any step puts back every output moved so far.
  friend void commit_together(const std::vector<StagedOutput*>& outputs);

 private:
  struct Move {
    std::string name;
    bool aside;  // the old file moved into old/ (else a new file moved in)
  };
  void check_existing() const;
  void verify();
  std::runtime_error sync_failure(const std::filesystem::path& path, int error) const;
  friend void sync_staged(const std::vector<StagedOutput*>& outputs);
  void write_journal();
  void move_aside();
  void move_in();
  void mark_done();
  void roll_back() noexcept;
  void finish() noexcept;

  std::filesystem::path target_;
  std::filesystem::path target_dir_;
  std::filesystem::path folder_;   // the staging folder
  std::filesystem::path new_dir_;  // staged files
  std::filesystem::path old_dir_;  // the old output's files during the commit
  std::vector<std::string> output_names_;  // target's name and its side names
  bool overwrite_ = false;
  std::vector<std::string> names_;  // asked for by path(), in order
  std::map<std::string, std::uintmax_t> sizes_;
  std::vector<std::string> staged_;   // what commit moves in, in order
  std::vector<std::string> old_;      // the old output's files, moved aside
  std::vector<Move> moved_;           // done so far, undone backwards
  // What goes to disk before the renames: the staged files, the journal, their folders.
  std::vector<std::pair<std::filesystem::path, bool>> to_sync_;  // path, is a folder
  std::optional<OutputLock> lock_;
  int folder_fd_ = -1;  // flock held while this run owns the staging folder
  bool live_ = false;
};

void commit_together(const std::vector<StagedOutput*>& outputs);

// Staging folders of killed runs in dir: each whose run is gone (its lock free) is
// finished when its journal is done, else rolled back, then removed; so are lock files
// no run holds. Done by every StagedOutput for its folder; safe to call at any time.
// held: the target name whose lock the caller holds itself ("" none).
void recover_stale_outputs(const std::filesystem::path& dir, const std::string& held = "");

// The renames of a commit and of its undoing (renameat2's arguments and result), so a
// test can make a chosen one fail. Returns the call it replaces; nullptr restores the
// system's.
using RenameCall = int (*)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                           unsigned flags);
RenameCall set_rename_call(RenameCall call);

// The fsyncs of a commit (of its files and folders, some made at once on other threads),
// so a test can make a chosen one fail. Returns the call it replaces; nullptr restores
// the system's.
using SyncCall = int (*)(int fd);
SyncCall set_sync_call(SyncCall call);

}  // namespace host
