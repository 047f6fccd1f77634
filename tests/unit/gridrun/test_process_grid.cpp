/*
 * Runs the final questions of the grid dialogue in a forked child and checks the arguments passed
 * on, the text printed and the exit status. Scripted clicks and keys answer the questions. The
 * gridder that gets started is this same test binary, reached through a link, with an environment
 * variable that makes it record its arguments and end before main. The parent waits for the child,
 * then reads stdout, stderr and the argument record back from files in a temporary folder. The
 * remaining tests call the gridder search and the shell quoting directly.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gridrun/gridder_launch.h"
#include "gridrun/process_grid.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/gridrun/gridrun_fixture.h"

namespace {

constexpr int STAND_IN_STATUS = 7;

// This test program doubles as the stand-in gridder: started with GRIDRUN_RECORD_ARGS set
// it writes its whole argument vector, argv[0] included, one a line, and ends.
const bool started_as_gridder = [] {
  // run() sets this variable in its child after the fork, so an ordinary start returns false here
  // and goes on to the tests. The check runs during static initialisation, before main could take
  // the gridder's arguments for its own.
  const char* record = std::getenv("GRIDRUN_RECORD_ARGS");
  if (!record) return false;
  // Each argument ends in a NUL byte here, so splitting at '\0' keeps an argument with spaces
  // whole and gives an empty one its own empty line.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::ofstream out(record);
  std::string arg;
  while (std::getline(cmdline, arg, '\0')) out << arg << '\n';
  // _exit runs no destructors, so the stream has to be closed by hand or its buffered lines would
  // be lost.
  out.close();
  _exit(STAND_IN_STATUS);
}();

// A file that cannot be opened reads as "", so a missing output shows up as a failed comparison in
// the test.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Launch {
  std::string script;            // input from the Process key on
  std::string path;              // PATH for the run
  std::string gridder_variable;  // ISOCHECK_GRIDDER; "" unset
  std::string cwd;               // working directory; "" unchanged
};

struct Outcome {
  int status = -1;
  std::string out;   // stdout
  std::string err;   // stderr
  std::string args;  // the stand-in's argument vector, "" when it did not run
};

// The temporary folder belongs to one test and holds the links, the redirected output and the
// argument record. A test may call run() several times: both outputs are truncated and the record
// is removed each time.
class ProcessGrid : public ::testing::Test {
 protected:
  // A folder holding the stand-in under the name `name`.
  std::string stand_in_folder(const std::string& sub, const std::string& name) {
    const std::filesystem::path folder = dir.path() / sub;
    std::filesystem::create_directories(folder);
    // The link target is resolved now, to the path of the test binary. A link to /proc/self/exe
    // itself would mean whichever process follows it.
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), folder / name);
    return folder.string();
  }

  // Runs Process over the known frame in a child and collects what it left.
  Outcome run(const Launch& launch) {
    const std::string out_file = dir.file("stdout.txt");
    const std::string err_file = dir.file("stderr.txt");
    const std::string args_file = dir.file("args.txt");
    // Without this, a second run that starts no gridder would still show the arguments of the run
    // before it.
    std::filesystem::remove(args_file);
    // Text still buffered at the fork would be copied into the child and written a second time
    // from there.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      std::freopen(out_file.c_str(), "w", stdout);
      std::freopen(err_file.c_str(), "w", stderr);
      // The environment is changed in the child alone, so the next run starts from the parent's
      // untouched one.
      setenv("PATH", launch.path.c_str(), 1);
      setenv("GRIDRUN_RECORD_ARGS", args_file.c_str(), 1);
      if (launch.gridder_variable.empty()) {
        unsetenv("ISOCHECK_GRIDDER");
      } else {
        setenv("ISOCHECK_GRIDDER", launch.gridder_variable.c_str(), 1);
      }
      if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(99);
      start_graphics(launch.script);
      std::string output_name = "survey";
      process_grid(known_frame(), "survey", output_name);
    }
    Outcome o;
    int status = 0;
    waitpid(child, &status, 0);
    // Death by signal maps to 128 plus the signal number, as shells do, so SIGSEGV (11) gives 139
    // and cannot pass for one of the expected statuses.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = read_file(out_file);
    o.err = read_file(err_file);
    if (std::filesystem::exists(args_file)) o.args = read_file(args_file);
    return o;
  }

  TempDir dir;
};

// The right click ends the picking at the initial 8 x 8 spacing. The three n answers decline
// changes to the summary, the curve flexibility and the output name, in that order.
constexpr const char* ALL_NO = "click right\nidle 5\nkey n\nkey n\nkey n\n";

TEST_F(ProcessGrid, NoChangesSendTheFirstSummary) {
  const std::string bin = stand_in_folder("bin", "gridder");
  const Outcome o = run({ALL_NO, bin, "", ""});
  EXPECT_EQ(o.status, STAND_IN_STATUS);
  // The frame spans 10 degrees of longitude and 5 of latitude over 200 pixel steps, so 8 pixels
  // are 0.4 and 0.2 degrees and both axes get 25 steps, or 26 lines. The spacings sent are
  // slightly wider: 25 x 0.400016 = 10.0004 and 25 x 0.200008 = 5.0002.
  EXPECT_EQ(o.args, "gridder\nsurvey\nsurvey\n5\n0\n0.200008\n0.400016\n26\n26\n0.300000\n");
  // The points per degree are the reciprocals of the spacings sent: 1 / 0.200008 = 4.9998. The
  // last line printed ends in NULL, which is no argument and so is absent from the record above.
  EXPECT_EQ(o.out,
            "Upper Left\n"
            "   lat =   5.000000  lon =    0.000000\n"
            "Lower Right\n"
            "   lat =  -0.000000  lon =   10.000000\n"
            "Del Lat = 4.999800 points/deg Del Lon = 2.499900 points/deg\n"
            "Num Lat =26  Num Lon = 26\n"
            "\nDo you want to change them?  (y or n)\n\n"
            "Spline Curve Flexibility = 0.3000\n"
            "\nDo you want to change it?  (y or n)\n\n"
            "\n\n\nLoading program 'gridder'\n\n"
            "Output NAME will be 'survey' -- Do you want to change it?  (y or n)\n\n"
            "gridder survey survey 5 0 0.200008 0.400016 26 26 0.300000 NULL\n");
}

// The left click applies the spacing and Esc ends the picking. The answers then change one summary
// value, the flexibility and the output name; the n answers between them leave everything else as
// it was.
TEST_F(ProcessGrid, ChangedValuesAreSent) {
  const std::string bin = stand_in_folder("bin", "gridder");
  // Spacing 20 x 16 pixels; Num Lat 11; flexibility 0.5; a new output name.
  const Outcome o = run({R"(move 20 16
idle 2
click left
idle 2
key Esc
idle 5
key y
type y11
key Enter
type nnnnnnn
key n
key y
type 0.5
key Enter
key n
key y
)" + std::string("type   newgrid  \n") +  // spaces around the name
                             "key Enter\n",
                         bin, "", ""});
  // The output is attached because a script that falls out of step with the questions is easiest
  // to trace from the last prompt printed.
  EXPECT_EQ(o.status, STAND_IN_STATUS) << o.out;
  // 20 x 0.05 = 1 degree between longitude lines: 11 of them over 10 degrees, spread over
  // the span widened twice by a thousandth: 1.0002. 16 x 0.025 = 0.4 degrees would give
  // 13 latitude lines; the 11 asked for spread over 5.0009 degrees.
  EXPECT_EQ(o.args, "gridder\nsurvey\nnewgrid\n5\n0\n0.50009\n1.0002\n11\n11\n0.500000\n");
  EXPECT_NE(o.out.find("Spline Curve Flexibility = 0.5000\n"), std::string::npos);
  EXPECT_NE(o.out.find("Give new curve flexibility (0.0 for no curve & 1.0 for max curve)\n"),
            std::string::npos);
  EXPECT_NE(o.out.find("Output NAME will be 'survey' -- Do you want to change it?  (y or n)\n\n"
                       "Give new output file name (without file type).\n\n"),
            std::string::npos);
  // Only the second name follows the change; the first stays "survey", the name given to
  // process_grid as its second argument.
  EXPECT_TRUE(o.out.ends_with("gridder survey newgrid 5 0 0.50009 1.0002 11 11 0.500000 NULL\n"))
      << o.out;
}

TEST_F(ProcessGrid, OutputNameIsOneBoundedWord) {
  const std::string bin = stand_in_folder("bin", "gridder");
  const std::string long_name(100, 'a');
  const std::string longest(99, 'b');
  // Dropping the last 6 characters of ALL_NO removes its final "key n" line, so the y that follows
  // answers the output name question. Two words, 100 letters and a bare Enter are then refused in
  // turn, and 99 letters are accepted.
  const Outcome o = run({std::string(ALL_NO).substr(0, std::string(ALL_NO).size() - 6) +
                             "key y\ntype two words\nkey Enter\ntype " + long_name +
                             "\nkey Enter\nkey Enter\ntype " + longest + "\nkey Enter\n",
                         bin, "", ""});
  EXPECT_EQ(o.status, STAND_IN_STATUS) << o.out;
  const char* refusal = "The name must be one word of at most 99 characters -- give it again\n";
  const char* prompt = "Give new output file name (without file type).\n\n";
  // Every refusal is followed by the prompt again, and the typed text is echoed, so the four
  // attempts appear as one unbroken stretch of output.
  EXPECT_NE(o.out.find(std::string(prompt) + "two words\n" + refusal + prompt + long_name + "\n" +
                       refusal + prompt + "\n" + refusal + prompt + longest + "\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.args,
            "gridder\nsurvey\n" + longest + "\n5\n0\n0.200008\n0.400016\n26\n26\n0.300000\n");
}

TEST_F(ProcessGrid, MissingGridderGivesItsMessageAndStatusOne) {
  const std::filesystem::path empty = dir.path() / "empty";
  std::filesystem::create_directories(empty);
  const Outcome o = run({ALL_NO, empty.string(), "", ""});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.args, "");
  // The child is a fork of this test, so the folder searched beside the program is the test
  // binary's own. This test needs that folder to hold no executable called gridder.
  const std::string own_folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_TRUE(
      o.out.ends_with("gridder survey survey 5 0 0.200008 0.400016 26 26 0.300000 NULL\n"
                      "\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\n"
                      "Looked for gridder beside isocheck (" +
                      own_folder +
                      ") and in the folders of PATH: put gridder's folder on PATH, or set "
                      "ISOCHECK_GRIDDER to its path.\n"))
      << o.out;
  // No program was found, so the shell line falls back on the bare name gridder. It leaves out the
  // NULL that ends the line on stdout.
  EXPECT_EQ(o.err,
            "The same command for a shell:\n"
            "gridder survey survey 5 0 0.200008 0.400016 26 26 0.300000\n");
}

// A name that PATH does not hold; a path that does not exist is tried and says why.
TEST_F(ProcessGrid, ANamedGridderThatIsNoProgramSaysSo) {
  // A bare name is searched for on PATH, here a folder without it, so the search itself fails and
  // the message points at the variable.
  Outcome o = run({ALL_NO, dir.path().string(), "no-such-gridder", ""});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(
      o.out.ends_with("\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\n"
                      "ISOCHECK_GRIDDER names 'no-such-gridder', which is no program that "
                      "can be run: name the gridder program by its path, or unset "
                      "ISOCHECK_GRIDDER.\n"))
      << o.out;
  // A name with a slash skips the search and is tried as it stands, so the message carries the
  // system's own reason instead.
  o = run({ALL_NO, dir.path().string(), dir.file("nowhere/gridder"), ""});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.out.ends_with("\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\nCould not run " +
                              dir.file("nowhere/gridder") + ": No such file or directory\n"))
      << o.out;
}

// The program that was found but cannot be started (no #! line, no ELF header).
TEST_F(ProcessGrid, AGridderThatCannotStartSaysWhy) {
  const std::string bin = dir.file("bin");
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/gridder") << "not a program\n";
  // The execute bit is what gets the file past the search; without it the file would be passed
  // over and the other message printed. The format error also shows that the file is not handed to
  // sh, as execvp would do.
  std::filesystem::permissions(bin + "/gridder", std::filesystem::perms::owner_all);
  const Outcome o = run({ALL_NO, bin, "", ""});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.out.ends_with("\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\nCould not run " + bin +
                              "/gridder: Exec format error\n"))
      << o.out;
  // Here a program was found, so the shell line names it by its full path.
  EXPECT_EQ(o.err, "The same command for a shell:\n" + bin +
                       "/gridder survey survey 5 0 0.200008 0.400016 26 26 0.300000\n");
}

// ISOCHECK_GRIDDER first, then the running program's own folder, then PATH; a folder
// holding a "gridder" that is not executable, or is a folder, is passed over.
TEST(FindGridder, NamedThenBesideTheProgramThenPath) {
  TempDir d;
  for (const char* sub : {"own", "path", "plain", "dirs/gridder"}) {
    std::filesystem::create_directories(d.path() / sub);
  }
  // The content is never run; the search is meant to be decided by the permissions alone.
  auto program = [&](const std::string& file, std::filesystem::perms perms) {
    std::ofstream(d.file(file)) << "#!/bin/sh\n";
    std::filesystem::permissions(d.file(file), perms);
  };
  program("own/gridder", std::filesystem::perms::owner_all);
  program("path/gridder", std::filesystem::perms::owner_all);
  program("path/mine", std::filesystem::perms::owner_all);
  program("plain/gridder", std::filesystem::perms::owner_read);
  const std::string own = d.file("own"), path = d.file("path");
  const std::string plain = d.file("plain"), dirs = d.file("dirs");
  // An empty variable counts as unset. "mine" is found on PATH only, and where PATH lacks it the
  // result is "" even though own/gridder exists: a named program is never swapped for the default
  // one. A name with a slash comes back unchanged, whether or not it exists.
  struct Case {
    const char* named;
    std::string folder, path_list, want;
  } cases[] = {
      {nullptr, own, path, own + "/gridder"},
      {"", own, path, own + "/gridder"},
      {nullptr, "", path, path + "/gridder"},
      {nullptr, plain, path, path + "/gridder"},
      {nullptr, dirs, path, path + "/gridder"},
      {nullptr, plain, plain, ""},
      {"mine", own, path, path + "/mine"},
      {"/some/where/gridder", own, path, "/some/where/gridder"},
      {"mine", own, own, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_gridder(c.named, c.folder, c.path_list.c_str()), c.want)
        << (c.named ? c.named : "(unset)") << " " << c.folder << " " << c.path_list;
  }
}

TEST(ShellCommandLine, QuotesWhatTheShellWouldReadOtherwise) {
  // The program path takes the place of argv[0] in the line. An empty argument becomes '' so that
  // it still counts as one, a single quote is written as '\'' and a tab as $'\011'.
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {{"gridder", "SITE", "site_grid", "45.501983", "-8.7e-05", "92", "0.300000"},
       "/opt/bin/gridder SITE site_grid 45.501983 -8.7e-05 92 0.300000"},
      {{"gridder", "my site", "it's", ""}, "/opt/bin/gridder 'my site' 'it'\\''s' ''"},
      {{"gridder", "a*b", "$HOME", "x;y", "~z", "t\tab"},
       "/opt/bin/gridder 'a*b' '$HOME' 'x;y' '~z' 't'$'\\011''ab'"},
      {{"gridder", "dir/SITE", "a=b,c:d@e%f+g"}, "/opt/bin/gridder dir/SITE a=b,c:d@e%f+g"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_command_line("/opt/bin/gridder", c.argv), c.line);
  // The program path is quoted by the same rule as the arguments.
  EXPECT_EQ(shell_command_line("/my bin/gridder", {"gridder", "A"}), "'/my bin/gridder' A");
}

// The line, run by sh, gives the stand-in the vector Process hands over.
TEST(ShellCommandLine, RunByAShellGivesBackTheVector) {
  TempDir d;
  const std::vector<std::string> argv{"gridder", "my site", "it's", "$HOME", "a\tb", "*", "0.3"};
  const std::string record = d.file("args");
  const std::string stand_in = d.file("stand in");
  // "$@" leaves out the script's own name, so the record starts at argv[1].
  std::ofstream(stand_in) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << record << "'\n";
  std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
  const std::string line = shell_command_line(stand_in, argv);
  // The line is quoted a second time to pass through the sh that system() starts; substr(2) drops
  // the "x " put in front. bash runs the inner line because not every sh reads $'\011'. Inside the
  // temporary folder an unquoted * would expand to file names and spoil the record.
  ASSERT_EQ(std::system(("cd '" + d.path().string() + "' && bash -c " +
                         shell_command_line("x", {"", line}).substr(2))
                            .c_str()),
            0);
  std::string want;
  for (std::size_t i = 1; i < argv.size(); ++i) want += argv[i] + "\n";
  EXPECT_EQ(read_file(record), want);
}

TEST_F(ProcessGrid, IsocheckGridderNamesTheProgram) {
  // The link is not called gridder, so only the variable can lead to it.
  const std::string other = stand_in_folder("other", "my-gridder");
  const std::filesystem::path empty = dir.path() / "empty";
  std::filesystem::create_directories(empty);
  struct Case {
    std::string variable, path;
  } cases[] = {
      {other + "/my-gridder", empty.string()},  // a path: PATH is not needed
      {"my-gridder", other},                    // a bare name: looked up on PATH
  };
  for (const Case& c : cases) {
    const Outcome o = run({ALL_NO, c.path, c.variable, ""});
    EXPECT_EQ(o.status, STAND_IN_STATUS) << c.variable;
    // argv[0] stays gridder.
    EXPECT_EQ(o.args, "gridder\nsurvey\nsurvey\n5\n0\n0.200008\n0.400016\n26\n26\n0.300000\n")
        << c.variable;
  }
}

TEST_F(ProcessGrid, GridderBesideTheDataRunsOnlyWherePathNamesItsFolder) {
  const std::string data = stand_in_folder("data", "gridder");
  const std::filesystem::path empty = dir.path() / "empty";
  std::filesystem::create_directories(empty);

  // The working directory holds a runnable gridder, yet the run must end as if there were none.
  const Outcome not_named = run({ALL_NO, empty.string(), "", data});
  EXPECT_EQ(not_named.status, 1);
  EXPECT_EQ(not_named.args, "");
  EXPECT_NE(not_named.out.find("\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\nLooked for gridder"),
            std::string::npos);

  // "." is relative, so it names no folder; the data's folder by its absolute path does.
  const Outcome dot = run({ALL_NO, empty.string() + ":.", "", data});
  EXPECT_EQ(dot.status, 1);
  EXPECT_EQ(dot.args, "");

  // Only the PATH entry differs from the runs above, so it is the absolute folder, not the working
  // directory, that makes the gridder count.
  const Outcome named = run({ALL_NO, empty.string() + ":" + data, "", data});
  EXPECT_EQ(named.status, STAND_IN_STATUS);
  EXPECT_NE(named.args, "");
}

}  // namespace
