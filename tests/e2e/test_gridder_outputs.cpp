// What gridder leaves when its writes fail or its output is held: the old grids, both of
// them, and nothing staged; an OUTPUT that names a folder is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/output_lock.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;

using Files = FolderFiles;

class GridderOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("outputs");
    write_dataset(dir + "/SITE", small_survey());
  }
  // gridder SITE OUTPUT on a grid of lines x lines nodes, under `ulimit -f kib` when given.
  RunResult run(const std::string& output, int lines, int kib = 0) {
    std::vector<std::string> args{ISOCHECK_GRIDDER_BINARY, "SITE", output, "46", "10", "0.01",
                                  "0.01", std::to_string(lines), std::to_string(lines), "0.3"};
    if (kib > 0) {
      args.insert(args.begin(), {"bash", "-c", "ulimit -f " + std::to_string(kib) + " && exec \"$@\"",
                                 "limited"});
    }
    return run_command(args, {.cwd = dir});
  }
  std::string dir;
};

// The .asc of a large grid runs past the file size limit: status 1 with the message, the
// small grid written before left whole (its .tif and .asc alike).
TEST_F(GridderOutputs, AFailedWriteLeavesTheOldGrids) {
  ASSERT_EQ(run("OUT", 20).status, 0);
  const Files before = folder_files(dir);
  const RunResult r = run("OUT", 400, 256);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err.rfind("gridder: cannot write 'OUT.", 0), 0u) << r.err;
  EXPECT_EQ(folder_files(dir), before);
}

TEST_F(GridderOutputs, AHeldOutputAndAFolderNameAreRefused) {
  {
    const host::OutputLock held(dir + "/OUT.tif");
    const RunResult r = run("OUT", 5);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gridder: 'OUT.tif' is being written by another run (process " +
                         std::to_string(getpid()) + "); try again when it has ended\n");
  }
  const RunResult r = run(".", 5);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gridder: OUTPUT '.' names a folder, not the files OUTPUT.tif and OUTPUT.asc\n");
  EXPECT_EQ(folder_files(dir).size(), 3u);  // the dataset alone
}

}  // namespace
