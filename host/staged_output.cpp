#include "host/staged_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

#include "host/interrupt_hold.h"
#include "host/worker_threads.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr const char* JOURNAL = "journal";
constexpr const char* DONE = "done";

int system_rename(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                  unsigned flags) {
  return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

RenameCall rename_call = system_rename;

int system_fsync(int fd) {
  return ::fsync(fd);
}

std::atomic<SyncCall> sync_call{system_fsync};

// A rename that never replaces: renameat2's RENAME_NOREPLACE, or where the file system
// lacks it a hard link and an unlink (which fails as well when the name is taken).
bool move_file(const fs::path& from, const fs::path& to) {
  if (rename_call(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

std::string error_text(int e) {
  return std::strerror(e);
}

// fsync of a file or a folder, by name.
bool sync_path(const fs::path& p, bool folder) {
  const int fd = ::open(p.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = sync_call.load()(fd) == 0 || errno == EINVAL || errno == EROFS;
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

// One fsync of several made at once: of an open file, or of a file or folder by name.
struct Sync {
  const fs::path* path = nullptr;
  bool folder = false;
  int fd = -1;
  int error = 0;  // its errno when it failed
};

// fsyncs that need not wait for each other, made at once: each mostly waits on the disk,
// and the file system may join them in one commit of its journal. Returns the first that
// failed, in their order, else nullptr.
const Sync* sync_at_once(std::vector<Sync>& syncs) {
  std::atomic<std::size_t> next{0};
  const auto share = [&](int) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < syncs.size();) {
      Sync& s = syncs[i];
      errno = 0;
      const bool ok = s.fd >= 0 ? sync_call.load()(s.fd) == 0 : sync_path(*s.path, s.folder);
      s.error = ok ? 0 : errno != 0 ? errno : EIO;
    }
  };
  if (syncs.size() < 2) {
    share(0);
  } else {
    run_on_threads(static_cast<int>(std::min<std::size_t>(syncs.size(), 4)), share);
  }
  for (const Sync& s : syncs) {
    if (s.error != 0) return &s;
  }
  return nullptr;
}

bool exists_no_follow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Outputs not yet committed or abandoned, removed by exit() on paths that never reach a
// destructor. Outputs may be staged on several threads at once (the tiles of a set).
std::vector<StagedOutput*>& live_outputs() {
  static std::vector<StagedOutput*> outputs;
  return outputs;
}

std::mutex& live_lock() {
  static std::mutex m;
  return m;
}

void abandon_live_outputs() {
  std::vector<StagedOutput*> outputs;
  {
    const std::lock_guard lock(live_lock());
    outputs = live_outputs();
  }
  for (StagedOutput* o : outputs) o->abandon();
}

void remember(StagedOutput* o) {
  const std::lock_guard lock(live_lock());
  live_outputs().push_back(o);
}

void forget(StagedOutput* o) {
  const std::lock_guard lock(live_lock());
  auto& v = live_outputs();
  v.erase(std::remove(v.begin(), v.end(), o), v.end());
}

// NAME of a staging folder ".NAME.part-XXXXXX", "" when the name is not one.
std::string staged_target_name(const std::string& folder) {
  const std::size_t at = folder.rfind(".part-");
  if (folder.size() < 2 || folder[0] != '.' || at == std::string::npos || at < 2 ||
      folder.size() != at + 6 + 6) {
    return {};
  }
  for (std::size_t i = at + 6; i < folder.size(); ++i) {
    const char c = folder[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return {};
  }
  return folder.substr(1, at - 1);
}

// An existing file of the output may be replaced when it is a file or a link (the link
// itself is replaced, never written through); a folder, a device or a FIFO is not.
void refuse_non_file(const fs::path& p, const fs::path& shown) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return;
  bool file = S_ISREG(st.st_mode);
  if (S_ISLNK(st.st_mode)) {
    struct stat to {};
    file = ::stat(p.c_str(), &to) != 0 || S_ISREG(to.st_mode);
  }
  if (!file) {
    throw std::runtime_error("'" + shown.string() + "' is not a file: it is not replaced");
  }
}

// Puts a killed run's output back as it was (or keeps it when its journal says the
// commit was complete) and removes its staging folder. The caller holds NAME's lock.
void recover_folder(const fs::path& dir, const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  // The owner holds this flock while it lives.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  std::error_code ec;
  if (!fs::exists(folder / DONE, ec)) {
    std::ifstream journal(folder / JOURNAL);
    std::vector<std::string> news, olds;
    for (std::string line; std::getline(journal, line);) {
      if (line.rfind("new ", 0) == 0) news.push_back(line.substr(4));
      if (line.rfind("old ", 0) == 0) olds.push_back(line.substr(4));
    }
    // A new file no longer staged was moved in: take it out before the old one goes back.
    for (const std::string& n : news) {
      if (!exists_no_follow(folder / "new" / n)) fs::remove_all(dir / n, ec);
    }
    for (const std::string& n : olds) {
      if (exists_no_follow(folder / "old" / n)) move_file(folder / "old" / n, dir / n);
    }
  }
  fs::remove_all(folder, ec);
  ::close(fd);
}

}  // namespace

SyncCall set_sync_call(SyncCall call) {
  return sync_call.exchange(call ? call : system_fsync);
}

RenameCall set_rename_call(RenameCall call) {
  const RenameCall before = rename_call;
  rename_call = call ? call : system_rename;
  return before;
}

void recover_stale_outputs(const fs::path& dir, const std::string& held) {
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? "." : dir, ec);
  if (ec) return;
  std::vector<fs::path> folders, locks;
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    if (name.size() > 6 && name[0] == '.' && name.ends_with(".lock") &&
        e.is_regular_file(ec) && !e.is_symlink(ec)) {
      locks.push_back(e.path());
    } else if (!staged_target_name(name).empty() && e.is_directory(ec) && !e.is_symlink(ec)) {
      folders.push_back(e.path());
    }
  }
  for (const fs::path& folder : folders) {
    const std::string name = staged_target_name(folder.filename().string());
    if (name == held) {
      recover_folder(folder.parent_path(), folder);
      continue;
    }
    std::optional<OutputLock> lock = OutputLock::try_take(folder.parent_path() / name);
    if (lock) recover_folder(folder.parent_path(), folder);
  }
  // A lock file nobody holds is a killed run's; taking it and letting go removes it.
  for (const fs::path& l : locks) {
    const std::string name = l.filename().string();
    const fs::path target = l.parent_path() / name.substr(1, name.size() - 6);
    if (OutputLock::file_for(target) == l) OutputLock::try_take(target);
  }
}

StagedOutput::StagedOutput(const fs::path& target, bool overwrite,
                           std::vector<std::string> side_names)
    : target_(target), overwrite_(overwrite) {
  // The list is made before the handler is registered, so it outlives the handler's run.
  static const bool registered =
      (live_outputs(), live_lock(), std::atexit(abandon_live_outputs) == 0);
  (void)registered;
  target_dir_ = target.parent_path();
  if (target_dir_.empty()) target_dir_ = ".";
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") {
    throw std::runtime_error("'" + target.string() + "' does not name a file");
  }
  output_names_.push_back(name);
  for (std::string& s : side_names) {
    if (s != name) output_names_.push_back(std::move(s));
  }
  lock_.emplace(target);
  recover_stale_outputs(target_dir_, name);
  check_existing();

  std::random_device seed;
  std::mt19937 random(seed());
  static constexpr char DIGITS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, 'x');
    for (char& c : suffix) c = DIGITS[random() % (sizeof DIGITS - 1)];
    const fs::path candidate = target_dir_ / ("." + name + ".part-" + suffix);
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      folder_ = candidate;
      live_ = true;
      remember(this);
      folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (folder_fd_ < 0 || ::flock(folder_fd_, LOCK_EX) != 0 ||
          ::mkdir((folder_ / "new").c_str(), 0755) != 0 ||
          ::mkdir((folder_ / "old").c_str(), 0700) != 0) {
        const std::string why = error_text(errno);
        abandon();
        throw std::runtime_error("cannot write in folder '" + target_dir_.string() + "': " + why);
      }
      new_dir_ = folder_ / "new";
      old_dir_ = folder_ / "old";
      return;
    }
    if (errno != EEXIST) {
      throw std::runtime_error("cannot write in folder '" + target_dir_.string() +
                               "': " + error_text(errno));
    }
  }
  throw std::runtime_error("cannot make a temporary folder in '" + target_dir_.string() + "'");
}

StagedOutput::~StagedOutput() {
  abandon();
}

fs::path StagedOutput::path(const std::string& file_name) {
  if (std::find(names_.begin(), names_.end(), file_name) == names_.end()) {
    names_.push_back(file_name);
  }
  return new_dir_ / file_name;
}

void StagedOutput::expect_size(const std::string& file_name, std::uintmax_t bytes) {
  sizes_[file_name] = bytes;
}

void StagedOutput::start_writeback(const std::string& file_name) {
  const int fd = ::open((new_dir_ / file_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  ::close(fd);
}

void StagedOutput::check_existing() const {
  for (const std::string& n : output_names_) {
    refuse_non_file(target_dir_ / n, target_.parent_path() / n);
    if (!overwrite_ && exists_no_follow(target_dir_ / n)) {
      throw std::runtime_error("'" + (target_.parent_path() / n).string() +
                               "' already exists (give --overwrite to replace it)");
    }
  }
}

void StagedOutput::verify() {
  staged_ = names_;
  std::vector<std::string> others;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(new_dir_, ec)) {
    const std::string name = e.path().filename().string();
    if (std::find(staged_.begin(), staged_.end(), name) == staged_.end()) others.push_back(name);
  }
  if (ec) throw std::runtime_error("cannot read '" + new_dir_.string() + "': " + ec.message());
  std::sort(others.begin(), others.end());
  staged_.erase(std::remove_if(staged_.begin(), staged_.end(),
                               [&](const std::string& n) { return !exists_no_follow(new_dir_ / n); }),
                staged_.end());
  staged_.insert(staged_.end(), others.begin(), others.end());
  if (staged_.empty()) {
    throw std::runtime_error("nothing was written for '" + target_.string() + "'");
  }
  for (const auto& [name, bytes] : sizes_) {
    struct stat st {};
    if (::stat((new_dir_ / name).c_str(), &st) != 0 ||
        static_cast<std::uintmax_t>(st.st_size) != bytes) {
      throw std::runtime_error("cannot write '" + (target_.parent_path() / name).string() +
                               "': " + std::to_string(bytes) + " bytes written, " +
                               std::to_string(st.st_size) + " on disk");
    }
  }
  // To go to disk with the journal (sync): every staged file (those inside a staged
  // folder first, then the folder) and the staging folder.
  to_sync_.clear();
  for (const std::string& name : staged_) {
    const fs::path p = new_dir_ / name;
    struct stat st {};
    const bool folder = ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (folder) {
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(p, ec)) {
        if (e.is_regular_file(ec)) to_sync_.push_back({e.path(), false});
      }
    }
    to_sync_.push_back({p, folder});
  }
  to_sync_.push_back({new_dir_, true});
}

std::runtime_error StagedOutput::sync_failure(const fs::path& path, int error) const {
  const std::string why = error_text(error);
  if (path == new_dir_ || path == folder_ || path == folder_ / JOURNAL) {
    return std::runtime_error("cannot write in '" + target_dir_.string() + "': " + why);
  }
  const fs::path inside = path.lexically_relative(new_dir_);
  return std::runtime_error("cannot write '" + (target_.parent_path() / inside).string() +
                            "': " + why);
}

void StagedOutput::write_journal() {
  // Under the lock, so a file that is there now was put there by something else than
  // these programs: without --overwrite it is not replaced.
  old_.clear();
  std::vector<std::string> all = output_names_;
  for (const std::string& n : staged_) {
    if (std::find(all.begin(), all.end(), n) == all.end()) all.push_back(n);
  }
  for (const std::string& n : all) {
    if (!exists_no_follow(target_dir_ / n)) continue;
    refuse_non_file(target_dir_ / n, target_.parent_path() / n);
    if (!overwrite_) {
      throw std::runtime_error("'" + (target_.parent_path() / n).string() +
                               "' already exists (give --overwrite to replace it)");
    }
    old_.push_back(n);
  }
  std::string text;
  for (const std::string& n : staged_) text += "new " + n + "\n";
  for (const std::string& n : old_) text += "old " + n + "\n";
  const fs::path journal = folder_ / JOURNAL;
  std::FILE* f = std::fopen(journal.c_str(), "wb");
  const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                  std::fflush(f) == 0;
  const int e = errno;
  if (f && std::fclose(f) != 0 && ok) {
    throw std::runtime_error("cannot write in '" + target_dir_.string() + "': " + error_text(errno));
  }
  if (!ok) {
    throw std::runtime_error("cannot write in '" + target_dir_.string() + "': " + error_text(e));
  }
  // Its bytes and its name in the staging folder go to disk with the staged files.
  to_sync_.push_back({journal, false});
  to_sync_.push_back({folder_, true});
}

void sync_staged(const std::vector<StagedOutput*>& outputs) {
  // Nothing here waits for anything else: all at once, the first failure in order told.
  std::vector<Sync> syncs;
  std::vector<const StagedOutput*> owners;
  for (const StagedOutput* o : outputs) {
    for (const auto& [path, folder] : o->to_sync_) {
      syncs.push_back({.path = &path, .folder = folder});
      owners.push_back(o);
    }
  }
  if (const Sync* failed = sync_at_once(syncs)) {
    throw owners[static_cast<std::size_t>(failed - syncs.data())]->sync_failure(*failed->path,
                                                                               failed->error);
  }
}

void StagedOutput::move_aside() {
  for (const std::string& n : old_) {
    if (!move_file(target_dir_ / n, old_dir_ / n)) {
      throw std::runtime_error("cannot move the old '" + (target_.parent_path() / n).string() +
                               "' aside: " + error_text(errno));
    }
    moved_.push_back({n, true});
  }
}

void StagedOutput::move_in() {
  for (const std::string& n : staged_) {
    if (!move_file(new_dir_ / n, target_dir_ / n)) {
      const int e = errno;
      throw std::runtime_error(
          "cannot move '" + n + "' into '" + target_dir_.string() + "': " +
          (e == EEXIST ? std::string("another program wrote that file meanwhile") : error_text(e)));
    }
    moved_.push_back({n, false});
  }
}

void StagedOutput::mark_done() {
  const int fd = ::open((folder_ / DONE).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int e = errno;
  if (fd >= 0) {
    // The mark, the renames in the target folder and the mark's name, at once.
    std::vector<Sync> syncs{{.fd = fd},
                            {.path = &target_dir_, .folder = true},
                            {.path = &folder_, .folder = true}};
    const Sync* failed = sync_at_once(syncs);
    ::close(fd);
    if (!failed) return;
    e = failed->error;
  }
  throw std::runtime_error("cannot write in '" + target_dir_.string() + "': " + error_text(e));
}

void StagedOutput::roll_back() noexcept {
  if (moved_.empty()) return;
  ::unlink((folder_ / DONE).c_str());
  while (!moved_.empty()) {
    const Move m = moved_.back();
    const bool ok = m.aside ? move_file(old_dir_ / m.name, target_dir_ / m.name)
                            : move_file(target_dir_ / m.name, new_dir_ / m.name);
    // What cannot be put back now is left to the journal: the next run does it.
    if (!ok) {
      ::close(folder_fd_);
      folder_fd_ = -1;
      forget(this);
      live_ = false;
      lock_.reset();
      moved_.clear();
      return;
    }
    moved_.pop_back();
  }
  sync_path(target_dir_, true);
}

void StagedOutput::finish() noexcept {
  moved_.clear();
  // The journal goes first: a run killed from here on finds nothing to undo or redo,
  // whichever of the mark, the old files and the folders is gone (the folder's listing
  // gives them in any order).
  ::unlink((folder_ / JOURNAL).c_str());
  abandon();
}

void commit_together(const std::vector<StagedOutput*>& outputs) {
  for (StagedOutput* o : outputs) {
    if (!o->live_) throw std::logic_error("commit of an output already ended");
  }
  auto undo = [&] {
    for (auto it = std::rbegin(outputs); it != std::rend(outputs); ++it) (*it)->roll_back();
  };
  try {
    for (StagedOutput* o : outputs) o->verify();
    stop_if_interrupted();
    // The journal is written before the staged files are known to be on disk, and all go
    // to disk together: no rename comes before both are.
    for (StagedOutput* o : outputs) o->write_journal();
    sync_staged(outputs);
    for (StagedOutput* o : outputs) {
      stop_if_interrupted();
      o->move_aside();
    }
    for (StagedOutput* o : outputs) {
      stop_if_interrupted();
      o->move_in();
    }
    stop_if_interrupted();
    for (StagedOutput* o : outputs) o->mark_done();
  } catch (...) {
    undo();
    throw;
  }
  for (StagedOutput* o : outputs) o->finish();
}

void StagedOutput::commit() {
  commit_together({this});
}

void StagedOutput::abandon() {
  if (live_) {
    roll_back();
    std::error_code ec;
    if (live_) fs::remove_all(folder_, ec);
    forget(this);
    live_ = false;
  }
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  lock_.reset();
}

}  // namespace host
