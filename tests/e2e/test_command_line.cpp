/*
 * Runs the built isocheck binary as a child process and holds it to its command-line contract:
 * status 0 for help and version, 2 for a usage error, 3 for a script that runs out. Tests that
 * need files make their own TempDir and run inside it, so they share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CommandLine, HelpAndVersion) {
  RunResult r = run_command({ISOCHECK_BINARY, "--help"});
  EXPECT_EQ(r.status, 0);
  // With position 0, rfind can match only at the very start, so comparing with 0 is a prefix test.
  EXPECT_EQ(r.out.rfind("Usage: isocheck [/A|/B|/X|/Y] [--script FILE]\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--script FILE"), std::string::npos);
  r = run_command({ISOCHECK_BINARY, "--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("isocheck ", 0), 0u);
  EXPECT_EQ(r.out.back(), '\n');
}

TEST(CommandLine, UsageErrorsEndWithStatus2BeforeAnythingElse) {
  TempDir dir;
  dir.write("bad.script", "idle 3\nmove 10\nkey Enter\n");
  const struct {
    std::vector<std::string> args;
    std::string err;  // how stderr starts
  } cases[] = {
      {{"--bogus"}, "isocheck: unknown option '--bogus'\n"},
      {{"--script"}, "isocheck: --script needs a file name\n"},
      {{"--script", dir.file("missing.script")}, "isocheck: cannot read script '"},
      {{"--script", dir.file("bad.script")}, "script line 2: expected 'move X Y'\n"},
      {{"--script", dir.path().string()},
       "isocheck: script '" + dir.path().string() + "' is a folder, not a file\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{ISOCHECK_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = run_command(argv, {.cwd = dir.path().string()});
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "") << "nothing of the program ran";
  }
}

TEST(CommandLine, ScriptThatRunsOutEndsWithStatus3) {
  TempDir dir;
  dir.write("A.atr", "");  // the chooser waits for a choice
  // The script holds no key, so the input runs out while the chooser is still waiting.
  const RunResult ended = run_isocheck("idle 2\n", {.cwd = dir.path().string()});
  EXPECT_EQ(ended.status, 3);
  EXPECT_EQ(ended.err, "input script ended\n");
}

TEST(CommandLine, AHeadlessRunNeverLoadsSdl) {
  TempDir dir;
  dir.write("A.atr", "");
  // The dynamic loader names every object it opens.
  const RunResult r =
      run_isocheck("idle 2\n", {.cwd = dir.path().string(), .env = {{"LD_DEBUG", "files"}}});
  EXPECT_EQ(r.status, 3);
  // Shows that the loader's report did reach stderr; without it the two absence checks below would
  // also pass on empty output.
  EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "the loader's own report";
  EXPECT_EQ(r.err.find("SDL"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("isocheck-window"), std::string::npos);
}

}  // namespace
