// tools/run.sh, run from a copy of the tree whose setup, cmake and isocheck are stand-ins
// that record how they were called: it builds only what it starts (the programs, the
// window module, the sample dataset) and starts isocheck in the sample's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, so a caller can name a path in a folder that does not
// exist yet. The stream is a temporary, closed at the end of its statement, so the file is
// complete before its mode changes; without the owner's execute bit the shell could not start it.
void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> words(const std::string& line) {
  std::stringstream s(line);
  std::vector<std::string> out;
  for (std::string w; s >> w;) out.push_back(w);
  return out;
}

TEST(RunScript, BuildsOnlyWhatItStartsAndStartsItBesideTheSample) {
  TempDir tree;
  fs::create_directories(tree.path() / "tools");
  fs::copy_file(ISOCHECK_SOURCE_DIR "/tools/run.sh", tree.path() / "tools/run.sh");
  write_script(tree.path() / "tools/setup.sh", "exit 0\n");
  const std::string calls = tree.file("cmake-calls");
  write_script(tree.path() / "stubs/cmake", "echo \"$*\" >> " + calls + "\n");
  fs::create_directories(tree.path() / "build/examples");
  write_script(tree.path() / "build/control/isocheck",
               "echo \"started in $PWD with $*\"\necho \"PATH=$PATH\"\n");

  RunOptions o;
  o.env["PATH"] = tree.file("stubs") + ":/usr/bin:/bin";
  o.env["DISPLAY"] = ":99";
  const RunResult r = run_command({"bash", tree.file("tools/run.sh"), "/X"}, o);
  ASSERT_EQ(r.status, 0) << r.err;

  std::ifstream in(calls);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(words(line));
  // Stops here on a wrong count, since lines[1] is read below. The first call is only counted; its
  // arguments are not compared.
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> build{"--build",         "build",           "--target",
                                       "isocheck",        "gridder",         "isocheck-import",
                                       "isocheck-export", "isocheck-report", "isocheck_window_sdl",
                                       "sample_dataset"};
  EXPECT_EQ(lines[1], build);

  // Symbolic links are resolved in case the temporary folder lies behind one and the script
  // reports the real path.
  const std::string folder = fs::canonical(tree.path() / "build/examples").string();
  EXPECT_EQ(r.out.rfind("started in " + folder + " with /X\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("PATH=" + fs::canonical(tree.path()).string() + "/build/control:"),
            std::string::npos)
      << "gridder beside isocheck on PATH: " << r.out;

  // Every target it names is one of this build's.
  const RunResult help =
      run_command({ISOCHECK_CMAKE, "--build", ISOCHECK_BUILD_DIR, "--target", "help"});
  ASSERT_EQ(help.status, 0) << help.err;
  // Entries 0 to 2 are --build, build and --target, so the targets start at 3. The colon keeps
  // "isocheck:" from being met by "isocheck-import:".
  for (std::size_t i = 3; i < build.size(); ++i) {
    EXPECT_NE(help.out.find(build[i] + ":"), std::string::npos) << build[i];
  }
}

}  // namespace
