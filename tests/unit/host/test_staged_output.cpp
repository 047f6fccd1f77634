// The commit of a staged output: whole or not at all, whatever step fails, however the
// run ends; one run at a time per output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/interrupt_hold.h"
#include "host/output_lock.h"
#include "host/staged_output.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // name -> content

// Every name in the folder with its content ("<folder>" for a folder).
Files folder_state(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    files[name] = e.is_directory() ? "<folder>" : file_contents(e.path().string());
  }
  return files;
}

void put(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The seam: counts the renames and fails (or kills the process at) the chosen one.
int renames = 0;
int fail_at = 0;
bool kill_at_failure = false;
int counting_rename(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                    unsigned flags) {
  if (++renames == fail_at) {
    if (kill_at_failure) ::kill(::getpid(), SIGKILL);
    errno = EIO;
    return -1;
  }
  return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

struct RenameSeam {
  explicit RenameSeam(int fail, bool kill = false) {
    renames = 0;
    fail_at = fail;
    kill_at_failure = kill;
    host::set_rename_call(counting_rename);
  }
  ~RenameSeam() { host::set_rename_call(nullptr); }
};

// The seam of the fsyncs, which may come from several threads at once: fails the chosen one.
std::atomic<int> syncs{0};
int fail_sync_at = 0;
int counting_fsync(int fd) {
  if (syncs.fetch_add(1) + 1 == fail_sync_at) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

struct SyncSeam {
  explicit SyncSeam(int fail) {
    syncs = 0;
    fail_sync_at = fail;
    host::set_sync_call(counting_fsync);
  }
  ~SyncSeam() { host::set_sync_call(nullptr); }
};

const Files OLD_SET{{"o.shp", "old shp"}, {"o.shx", "old shx"}, {"o.dbf", "old dbf"},
                    {"o.qix", "old index"}};
const std::vector<std::string> SIDES{"o.shx", "o.dbf", "o.qix"};

// A shapefile-like output of three files replacing OLD_SET, staged but not committed.
void stage_new_set(host::StagedOutput& out) {
  for (const char* n : {"o.shp", "o.shx", "o.dbf"}) put(out.path(n), std::string("new ") + n);
  out.expect_size("o.shp", 9);
}

const Files NEW_SET{{"o.shp", "new o.shp"}, {"o.shx", "new o.shx"}, {"o.dbf", "new o.dbf"}};

class StagedOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("out");
    for (const auto& [n, text] : OLD_SET) put(dir / n, text);
  }
  fs::path dir;
};

// The whole set replaced, the stale index of the old one gone with it, nothing else left.
TEST_F(StagedOutputTest, CommitReplacesTheWholeSet) {
  RenameSeam count(0);
  {
    host::StagedOutput out(dir / "o.shp", true, SIDES);
    stage_new_set(out);
    out.commit();
  }
  EXPECT_EQ(folder_state(dir), NEW_SET);
  EXPECT_EQ(renames, 7);  // four old files aside, three new ones in
}

// With step 1, 2, ... steps of the commit failing in turn through Seam: the commit fails
// with the error, and the old set is back as it was with nothing of the new one or of the
// staging left.
template <class Seam>
void expect_every_failed_step_puts_the_old_set_back(const fs::path& dir, int steps) {
  for (int step = 1; step <= steps; ++step) {
    Seam seam(step);
    host::StagedOutput out(dir / "o.shp", true, SIDES);
    stage_new_set(out);
    try {
      out.commit();
      ADD_FAILURE() << "step " << step << " committed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Input/output error"), std::string::npos) << e.what();
    }
    out.abandon();
    EXPECT_EQ(folder_state(dir), OLD_SET) << "step " << step;
  }
}

TEST_F(StagedOutputTest, AFailedRenameAtAnyStepPutsTheOldSetBack) {
  expect_every_failed_step_puts_the_old_set_back<RenameSeam>(dir, 7);
}

// Whichever fsync fails (some are made at once): three staged files and their folder, the
// journal and its folder, the mark of a complete commit, the target folder and the mark's
// folder.
TEST_F(StagedOutputTest, AFailedFsyncAtAnyStepPutsTheOldSetBack) {
  expect_every_failed_step_puts_the_old_set_back<SyncSeam>(dir, 9);
}

// A run killed at any rename of its commit: the next run puts the old set back (or keeps
// the new one) and removes the staging folder and the lock file.
TEST_F(StagedOutputTest, TheNextRunRecoversAKilledCommit) {
  for (int step = 1; step <= 8; ++step) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RenameSeam seam(step, true);
      host::StagedOutput out(dir / "o.shp", true, SIDES);
      stage_new_set(out);
      out.commit();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_EQ(killed, step <= 7) << "step " << step;
    if (killed) {
      const Files left = folder_state(dir);
      EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const auto& f) {
        return f.first.starts_with(".o.shp.part-");
      })) << "step " << step;
    }
    host::recover_stale_outputs(dir);
    EXPECT_EQ(folder_state(dir), step <= 7 ? OLD_SET : NEW_SET) << "step " << step;
    for (const auto& [n, text] : OLD_SET) put(dir / n, text);
  }
}

// A run killed while it clears up after a complete commit (its journal gone first, then
// in any order its mark, the old files and the emptied folders): the next run keeps the
// new set and removes what is left.
TEST_F(StagedOutputTest, ARunKilledWhileItClearsUpKeepsTheNewSet) {
  struct Left {
    bool done, new_folder, old_shx;
  };
  for (const Left l : {Left{true, true, true}, Left{false, true, true}, Left{true, false, false},
                       Left{false, false, true}}) {
    for (const auto& n : fs::directory_iterator(dir)) fs::remove_all(n.path());
    for (const auto& [n, text] : NEW_SET) put(dir / n, text);
    const fs::path staging = dir / ".o.shp.part-k1ll3d";
    fs::create_directories(staging / "old");
    if (l.new_folder) fs::create_directories(staging / "new");
    if (l.done) put(staging / "done", "");
    if (l.old_shx) put(staging / "old" / "o.shx", "old shx");
    host::recover_stale_outputs(dir);
    EXPECT_EQ(folder_state(dir), NEW_SET)
        << "done " << l.done << " new " << l.new_folder << " old " << l.old_shx;
  }
}

// A run killed while it writes (before any commit): the next run removes what it staged.
TEST_F(StagedOutputTest, TheNextRunRemovesAKilledRunsStaging) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    host::StagedOutput out(dir / "o.shp", true, SIDES);
    stage_new_set(out);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(folder_state(dir).size(), OLD_SET.size() + 2);  // its staging and its lock file
  { host::StagedOutput next(dir / "other.gpkg", true); }
  EXPECT_EQ(folder_state(dir), OLD_SET);
}

// Another run's output in the folder is left alone while that run lives.
TEST_F(StagedOutputTest, ALiveRunsStagingIsLeftAlone) {
  host::StagedOutput other(dir / "p.gpkg", true);
  put(other.path("p.gpkg"), "staged");
  host::recover_stale_outputs(dir);
  EXPECT_EQ(file_contents(other.path("p.gpkg").string()), "staged");
  other.commit();
  EXPECT_EQ(file_contents((dir / "p.gpkg").string()), "staged");
}

// One run at a time: a second hold of the same output is refused at once, and the
// exists check is made again at the commit, under the hold.
TEST_F(StagedOutputTest, OneWriterAtATimeAndNothingReplacedWithoutOverwrite) {
  {
    host::StagedOutput first(dir / "new.gpkg", false);
    try {
      host::StagedOutput second(dir / "new.gpkg", false);
      ADD_FAILURE() << "a second writer got the output";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("'" + (dir / "new.gpkg").string() +
                                                "' is being written by another run (process " +
                                                std::to_string(getpid()) + ")",
                                            0),
                0u)
          << e.what();
    }
    put(first.path("new.gpkg"), "mine");
    put(dir / "new.gpkg", "someone else's");  // a program that takes no lock
    EXPECT_THROW(first.commit(), std::runtime_error);
  }
  EXPECT_EQ(file_contents((dir / "new.gpkg").string()), "someone else's");
  // Existing at the start: refused before anything is staged.
  EXPECT_THROW(host::StagedOutput(dir / "o.shp", false, SIDES), std::runtime_error);
  Files want = OLD_SET;
  want["new.gpkg"] = "someone else's";
  EXPECT_EQ(folder_state(dir), want);
}

// A side file alone makes the output exist.
TEST_F(StagedOutputTest, ASideFileCountsAsTheOutput) {
  fs::remove(dir / "o.shp");
  try {
    host::StagedOutput out(dir / "o.shp", false, SIDES);
    ADD_FAILURE() << "o.dbf was not seen";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("o.shx' already exists"), std::string::npos) << e.what();
  }
}

// A file that is not as long as its writer says (a write the disk did not take) is not
// committed.
TEST_F(StagedOutputTest, ASizeThatDiffersFailsTheCommit) {
  {
    host::StagedOutput out(dir / "o.shp", true, SIDES);
    stage_new_set(out);
    out.expect_size("o.dbf", 1000);
    try {
      out.commit();
      ADD_FAILURE() << "committed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("o.dbf': 1000 bytes written, 9 on disk"),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(folder_state(dir), OLD_SET);
}

// A staged file sent on to disk while it is being written (its writer keeping its own
// descriptor and going on past that point) is committed with every byte, and one not
// (yet) written is no failure.
TEST_F(StagedOutputTest, AWritebackOnTheWayChangesNothingOfTheFile) {
  {
    host::StagedOutput out(dir / "o.shp", true, SIDES);
    out.start_writeback("o.shx");  // no such file yet
    const int fd = ::open(out.path("o.shp").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head(70000, 'h'), tail = "and the rest";
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    out.start_writeback("o.shp");
    ASSERT_EQ(::pwrite(fd, "H", 1, 0), 1);  // a page already on its way, written again
    ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    ::close(fd);
    out.expect_size("o.shp", head.size() + tail.size());
    out.commit();
  }
  std::string expected = std::string(70000, 'h') + "and the rest";
  expected[0] = 'H';
  EXPECT_EQ(folder_state(dir), (Files{{"o.shp", expected}}));
}

// Several outputs, in two folders, go in together: a failure in the second puts the first
// back.
TEST_F(StagedOutputTest, OutputsCommittedTogetherFailTogether) {
  const fs::path other = fixture_folder("other");
  put(other / "f.csv", "old csv");
  {
    // Every old file aside (four, then one), the shapefile's three in, then f.csv fails.
    RenameSeam seam(4 + 1 + 3 + 1);
    host::StagedOutput shp(dir / "o.shp", true, SIDES);
    host::StagedOutput csv(other / "f.csv", true);
    stage_new_set(shp);
    put(csv.path("f.csv"), "new csv");
    EXPECT_THROW(host::commit_together({&shp, &csv}), std::runtime_error);
  }
  EXPECT_EQ(folder_state(dir), OLD_SET);
  EXPECT_EQ(folder_state(other), (Files{{"f.csv", "old csv"}}));
}

// A signal under the hold before the commit is complete undoes it; the run then dies of
// it. In a child, whose noted signal stays its own.
TEST_F(StagedOutputTest, ASignalDuringTheCommitRollsItBack) {
  for (int step = 1; step <= 7; ++step) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      host::install_interrupt_hold();
      host::hold_interrupts(true);
      renames = 0;
      fail_at = step;
      host::set_rename_call([](int a, const char* b, int c, const char* d, unsigned f) {
        if (++renames == fail_at) ::raise(SIGTERM);
        return ::renameat2(a, b, c, d, f);
      });
      host::StagedOutput out(dir / "o.shp", true, SIDES);
      stage_new_set(out);
      try {
        out.commit();
      } catch (const host::Interrupted&) {
        out.abandon();
        host::die_of_interrupt();
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "step " << step << " status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(folder_state(dir), OLD_SET) << "step " << step;
  }
}

// A lock file a killed run left is taken over, and removed when the new hold ends.
TEST_F(StagedOutputTest, ALeftLockFileIsTakenOver) {
  put(dir / ".x.gpkg.lock", "99999\n");
  {
    host::OutputLock lock(dir / "x.gpkg");
    EXPECT_EQ(file_contents((dir / ".x.gpkg.lock").string()), std::to_string(getpid()) + "\n");
  }
  EXPECT_FALSE(fs::exists(dir / ".x.gpkg.lock"));
}

// A file at a lock file's name that these programs did not write is someone else's: the
// output is refused and the file left as it was, by the run and by the recovery.
TEST_F(StagedOutputTest, AForeignFileAtTheLockNameIsLeftAlone) {
  put(dir / ".y.gpkg.lock", "editor state");
  EXPECT_THROW(host::StagedOutput(dir / "y.gpkg", true), std::runtime_error);
  host::recover_stale_outputs(dir);
  EXPECT_EQ(file_contents((dir / ".y.gpkg.lock").string()), "editor state");
}

// A folder, a FIFO or a link to one at the output's name is not replaced; a link to a
// file is replaced itself, its file left as it was.
TEST_F(StagedOutputTest, OnlyFilesAndLinksAreReplaced) {
  fs::create_directory(dir / "folder.csv");
  ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo.csv", dir / "to-fifo.csv");
  for (const char* name : {"folder.csv", "fifo.csv", "to-fifo.csv"}) {
    try {
      host::StagedOutput out(dir / name, true);
      ADD_FAILURE() << name << " taken";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "'" + (dir / name).string() + "' is not a file: it is not replaced");
    }
  }
  fs::create_symlink(dir / "o.dbf", dir / "link.csv");
  {
    host::StagedOutput out(dir / "link.csv", true);
    put(out.path("link.csv"), "new");
    out.commit();
  }
  EXPECT_FALSE(fs::is_symlink(dir / "link.csv"));
  EXPECT_EQ(file_contents((dir / "link.csv").string()), "new");
  EXPECT_EQ(file_contents((dir / "o.dbf").string()), "old dbf");
}

}  // namespace
