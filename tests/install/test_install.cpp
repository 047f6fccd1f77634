// `cmake --install` into a temporary prefix: every program lands in bin/ and runs from
// there, and the interactive program finds the window module installed with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_common.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/window/desktop_harness.h"

namespace {

namespace fs = std::filesystem;

const char* const PROGRAMS[] = {"isocheck",        "gridder",         "isocheck-import",
                                "isocheck-export", "isocheck-report", "isocheck-merge"};

// One install for the whole file: it copies every program.
class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    const RunResult r = run_command(
        {ISOCHECK_CMAKE, "--install", ISOCHECK_BUILD_DIR, "--prefix", prefix_->path().string()});
    install_status_ = r.status;
    install_output_ = r.out + r.err;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(install_status_, 0) << install_output_; }

  static std::string bin(const std::string& program) {
    return (prefix_->path() / "bin" / program).string();
  }

  static TempDir* prefix_;
  static int install_status_;
  static std::string install_output_;
};

TempDir* Installed::prefix_ = nullptr;
int Installed::install_status_ = -1;
std::string Installed::install_output_;

TEST_F(Installed, EveryProgramRunsFromThePrefix) {
  for (const char* program : PROGRAMS) {
    SCOPED_TRACE(program);
    const RunResult r = run_command({bin(program), "--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(program) + " " ISOCHECK_VERSION "\n");
  }
  EXPECT_TRUE(fs::is_regular_file(prefix_->path() / "lib/isocheck/isocheck-window-sdl.so"));
}

// On a display, in a folder without datasets, the installed program gets past the start
// of its window (the module loaded, the display reached) to the chooser, which finds
// nothing; without the module it would stop at "Could not Boot Video Board.".
TEST_F(Installed, InteractiveProgramLoadsItsWindowModule) {
  std::string why;
  if (!ensure_tools({"Xvfb"}, {"xvfb"}, why)) GTEST_SKIP() << "needs Xvfb: " << why;
  Xvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.ok());
  TempDir empty;
  RunOptions o;
  o.cwd = empty.path().string();
  o.env["DISPLAY"] = xvfb.display();
  o.env["ISOCHECK_WINDOW_MODULE"] = "";  // the module beside the program, not one named
  o.env["LSAN_OPTIONS"] = LEAK_SUPPRESSIONS.substr(LEAK_SUPPRESSIONS.find('=') + 1);
  const RunResult r = run_command({bin("isocheck")}, o);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("No files present or chosen."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Could not Boot Video Board."), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("window module"), std::string::npos) << r.err;
}

// Process in the installed program hands over to the installed gridder beside it, with
// nothing on PATH: the grid's two files are written.
TEST_F(Installed, InteractiveProgramHandsOverToTheGridderBesideIt) {
  TempDir data;
  write_dataset(data.file("SITE"), small_survey());
  RunOptions o;
  o.cwd = data.path().string();
  o.env["PATH"] = data.file("no-such-folder");
  o.program = bin("isocheck");
  const RunResult r =
      run_isocheck(CHOOSE_FIRST_AND_GO_ON + keys({"Right", "Right", "Right", "Enter"}) +
                       "key Esc\nidle 5\nkey n\nkey n\nkey n\n",
                   o);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::is_regular_file(data.file("SITE.tif"))) << r.out;
  EXPECT_TRUE(fs::is_regular_file(data.file("SITE.asc")));
  EXPECT_NE(r.err.find("The same command for a shell:\n" + bin("gridder") + " SITE SITE "),
            std::string::npos)
      << r.err;
}

}  // namespace
