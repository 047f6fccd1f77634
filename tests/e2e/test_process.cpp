/*
 * Drives isocheck by script from the main menu through Process and its questions, and checks which
 * gridder it starts and with what arguments. In place of gridder there is mostly a small shell
 * script that writes its arguments to args.txt and ends with a status of its own, so a test can
 * tell whether it ran and what it was given. The expected arguments are worked out in the test
 * process with the program's own grid functions. The tests then vary the answers, PATH,
 * ISOCHECK_GRIDDER, the folder isocheck lies in and the dataset itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/dataset_files.h"
#include "dataset/map_frame.h"
#include "graphics/video.h"
#include "gridrun/grid_dialogue.h"
#include "gridrun/gridder_launch.h"
#include "tests/e2e/e2e_common.h"
#include "tests/support/run_binary.h"

namespace {

// Differs from 0 and 1 and from the 5 and 9 of the other scripts below, so a run that ends with 7
// shows that the recording script was started and its status passed on.
constexpr int STAND_IN_STATUS = 7;

// From the main menu at its start position: three steps right to "Process", then Enter.
const std::string PROCESS_FROM_MENU =
    "idle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Enter\nidle 5\n";

// Esc in the lattice keeps 8 x 8 pixels; then no to the grid, the flexibility and the name.
const std::string KEEP_EVERYTHING = "key Esc\nidle 5\nkey n\nkey n\nkey n\n";

// A file that cannot be opened reads as an empty string, so a script that never ran shows up as a
// failed comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The isocheck used by default is a copy with no gridder beside it, which leaves PATH and
// ISOCHECK_GRIDDER to decide what is found.
class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("process");
    write_dataset(dir + "/SITE", small_survey());
    // Must be set before stand_in is called, because the path is written into the script's text.
    args_file = dir + "/args.txt";
    bin = stand_in(dir + "/bin", "gridder");
    // Serves as a PATH on which no gridder can be found.
    std::filesystem::create_directories(dir + "/empty");
  }

  // A shell script that records its arguments, one a line, and ends with its own status.
  std::string stand_in(const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    // The tests set PATH to their own folders, so the script has to manage with what the shell has
    // built in, which in the usual shells includes printf. The quoted "$@" keeps each argument
    // whole, and the stream closes at the end of the statement, before the script is made
    // executable.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                        << args_file << "\"\nexit " << STAND_IN_STATUS << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    // Returns the folder, not the script's path, so that the result can be used as a PATH
    // directly.
    return folder;
  }

  // Process through an isocheck with nothing beside it (`program` another one).
  RunResult run(const std::string& after_menu, const std::string& path,
                const std::string& gridder_variable = "", const std::string& program = "") {
    // Clears the record of an earlier run; otherwise a run that starts nothing could pass on old
    // arguments.
    std::filesystem::remove(args_file);
    RunOptions options{.cwd = dir,
                       .env = {{"PATH", path}},
                       .program = program.empty() ? lone_isocheck() : program};
    // Left out when empty, so the program is not handed the variable with an empty value.
    if (!gridder_variable.empty()) options.env["ISOCHECK_GRIDDER"] = gridder_variable;
    return run_isocheck(CHOOSE_FIRST_AND_GO_ON + PROCESS_FROM_MENU + after_menu, options);
  }

  // What the dialogue makes of the whole dataset on the 640 x 480 screen with `spacing`
  // and the answers of `adjust`.
  std::vector<std::string> expected_vector(GridSpacing spacing,
                                           void (*adjust)(GridParameters&) = nullptr) {
    screen_width = 640;
    screen_height = 480;
    MapFrame frame;
    read_hdr(dir + "/SITE", frame, screen_width, screen_height);
    project_frame(frame, screen_width, screen_height);
    GridParameters p = start_parameters(frame, spacing);
    lay_grid_lines(p);
    if (adjust) {
      adjust(p);
      lay_grid_lines(p);
    }
    return gridder_arguments("SITE", "SITE", p);
  }

  // The form in which isocheck prints the vector: the words separated by spaces, then NULL.
  static std::string printed(const std::vector<std::string>& argv) {
    std::string s;
    for (const std::string& a : argv) s += a + " ";
    return s + "NULL\n";
  }

  // Starts at 1 because "$@" leaves out the program's name, which is argv[0].
  static std::string recorded(const std::vector<std::string>& argv) {
    std::string s;
    for (std::size_t i = 1; i < argv.size(); ++i) s += argv[i] + "\n";
    return s;
  }

  std::string dir, args_file, bin;
  // What follows the program's own line when no gridder is found.
  const std::string looked_for =
      "Looked for gridder beside isocheck (" +
      std::filesystem::path(lone_isocheck()).parent_path().string() +
      ") and in the folders of PATH: put gridder's folder on PATH, or set ISOCHECK_GRIDDER to "
      "its path.\n";
};

TEST_F(Process, KeepingEverythingSendsTheFirstSummary) {
  const RunResult r = run(KEEP_EVERYTHING, bin);
  EXPECT_EQ(r.status, STAND_IN_STATUS) << r.out << r.err;
  const std::vector<std::string> argv = expected_vector({8, 8});
  // A fixed value, since the comparison with expected_vector alone would miss a changed default:
  // both sides come from the same functions.
  EXPECT_EQ(argv[9], "0.300000");
  EXPECT_EQ(read_file(args_file), recorded(argv));
  EXPECT_NE(r.out.find("Upper Left\n   lat =  46.000000  lon =   10.000000\nLower Right\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(
      r.out.ends_with("\n\n\nLoading program 'gridder'\n\n"
                      "Output NAME will be 'SITE' -- Do you want to change it?  (y or n)\n\n" +
                      printed(argv)))
      << r.out;
}

TEST_F(Process, PickedSpacingAndChangedValuesAreSent) {
  // The click picks 20 x 16 pixels. In the dialogue, y opens the grid for changes, y with 11 sets
  // the number of latitude lines, seven n pass the other values and one more n ends the round.
  // Then come the flexibility, 0.75, and the output name.
  const RunResult r =
      run("move 20 16\nidle 3\nclick left\nidle 3\nkey Esc\nidle 5\n"
          "key y\ntype y11\nkey Enter\ntype nnnnnnn\nkey n\n"
          "key y\ntype 0.75\nkey Enter\nkey n\n"
          "key y\ntype result\nkey Enter\n",
          bin);
  EXPECT_EQ(r.status, STAND_IN_STATUS) << r.out << r.err;
  std::vector<std::string> argv = expected_vector({20, 16}, [](GridParameters& p) {
    p.num_lat = 11;
    // 11 lines leave 10 gaps, so the spacing is a tenth of the span.
    p.del_lat = (p.ul_lat - p.lr_lat) / 10;
  });
  argv[2] = "result";
  argv[9] = "0.750000";
  EXPECT_EQ(argv[7], "11");
  EXPECT_EQ(read_file(args_file), recorded(argv));
  EXPECT_TRUE(r.out.ends_with(printed(argv))) << r.out;
}

TEST_F(Process, MissingGridderEndsWithItsMessage) {
  const RunResult r = run(KEEP_EVERYTHING, dir + "/empty");
  EXPECT_EQ(r.status, 1);
  // The recording script exists in `bin`, but that folder is not on this PATH, so nothing may have
  // been recorded.
  EXPECT_FALSE(std::filesystem::exists(args_file));
  EXPECT_TRUE(r.out.ends_with(printed(expected_vector({8, 8})) +
                              "\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\n" + looked_for))
      << r.out;
}

// Installed side by side (PREFIX/bin/isocheck and PREFIX/bin/gridder): found without PATH,
// before a gridder on PATH, and ISOCHECK_GRIDDER still comes first.
TEST_F(Process, GridderBesideIsocheckIsFoundBeforePath) {
  const std::string prefix_bin = stand_in(dir + "/prefix/bin", "gridder");
  std::filesystem::copy_file(lone_isocheck(), prefix_bin + "/isocheck");
  std::filesystem::create_directories(dir + "/on-path");
  // Ends with 9 and records nothing, so both the status and args.txt tell it apart from the
  // gridder beside isocheck.
  std::ofstream(dir + "/on-path/gridder") << "#!/bin/sh\nexit 9\n";
  std::filesystem::permissions(dir + "/on-path/gridder", std::filesystem::perms::owner_all);
  // The first PATH shows that the neighbour is found with no help from PATH, the second that it
  // wins over a gridder there.
  for (const std::string& path : {dir + "/empty", dir + "/on-path"}) {
    const RunResult r = run(KEEP_EVERYTHING, path, "", prefix_bin + "/isocheck");
    EXPECT_EQ(r.status, STAND_IN_STATUS) << path << "\n" << r.out;
    EXPECT_EQ(read_file(args_file), recorded(expected_vector({8, 8})));
  }
  const std::string other = stand_in(dir + "/other", "grid-it");
  std::filesystem::remove(dir + "/other/grid-it");
  // Takes the place of the recording script just made: its 5 cannot be confused with the 7 of the
  // gridder beside isocheck, which is also present in this run.
  std::ofstream(dir + "/other/grid-it") << "#!/bin/sh\nexit 5\n";
  std::filesystem::permissions(dir + "/other/grid-it", std::filesystem::perms::owner_all);
  EXPECT_EQ(
      run(KEEP_EVERYTHING, dir + "/empty", other + "/grid-it", prefix_bin + "/isocheck").status, 5);
}

// The printed vector, pasted into a shell with its closing NULL, runs the real gridder; the
// line on stderr runs the program that was found with the same arguments.
TEST_F(Process, ThePrintedCommandsRunWhenPasted) {
  const RunResult r = run(KEEP_EVERYTHING, bin);
  ASSERT_EQ(r.status, STAND_IN_STATUS) << r.out << r.err;
  const std::string vector_line = printed(expected_vector({8, 8}));
  ASSERT_TRUE(r.out.ends_with(vector_line)) << r.out;
  // Drops the first line of stderr, the heading; what remains is the command with its newline. The
  // next check puts the two together again, so nothing else may stand on stderr.
  const std::string pasted_line = r.err.substr(r.err.find('\n') + 1);
  EXPECT_EQ(r.err, "The same command for a shell:\n" + pasted_line);
  ASSERT_TRUE(pasted_line.starts_with(bin + "/gridder SITE SITE ")) << pasted_line;

  // Without this the record of the first run would satisfy the check after the second.
  std::filesystem::remove(args_file);
  const RunResult again =
      run_command({"sh", "-c", pasted_line.substr(0, pasted_line.size() - 1)}, {.cwd = dir});
  EXPECT_EQ(again.status, STAND_IN_STATUS) << again.err;
  EXPECT_EQ(read_file(args_file), recorded(expected_vector({8, 8})));

  const std::string with_null = vector_line.substr(0, vector_line.size() - 1);
  // Swaps the leading word `gridder` for the path of the real binary and leaves NULL at the end,
  // so gridder must accept that one extra argument. The dataset is named without a folder, hence
  // the working folder.
  const RunResult gridded = run_command(
      {"sh", "-c", ISOCHECK_GRIDDER_BINARY + with_null.substr(std::string("gridder").size())},
      {.cwd = dir});
  EXPECT_EQ(gridded.status, 0) << with_null << "\n" << gridded.err;
  EXPECT_TRUE(std::filesystem::exists(dir + "/SITE.tif"));
}

// PATH leads nowhere and the program has another name, so the variable is the one way to it.
TEST_F(Process, IsocheckGridderNamesTheProgram) {
  const std::string other = stand_in(dir + "/other", "grid-it");
  const RunResult r = run(KEEP_EVERYTHING, dir + "/empty", other + "/grid-it");
  EXPECT_EQ(r.status, STAND_IN_STATUS) << r.out;
  EXPECT_EQ(read_file(args_file), recorded(expected_vector({8, 8})));
}

TEST_F(Process, GridderBesideTheDataIsNotRun) {
  // Puts a gridder in the working folder and another in a folder below it, the two places that the
  // PATH values in the loop could lead to. By the usual convention an empty PATH entry means the
  // working folder; here such entries, and relative ones, must find nothing.
  stand_in(dir, "gridder");
  stand_in(dir + "/rel", "gridder");
  const std::string empty = dir + "/empty";
  // Empty entries (leading, doubled, trailing, the whole PATH) and relative ones.
  for (const std::string& path : {empty, ":" + empty, empty + "::" + empty, empty + ":",
                                  std::string(), std::string("rel:."), std::string(":")}) {
    const RunResult r = run(KEEP_EVERYTHING, path);
    EXPECT_EQ(r.status, 1) << "PATH=" << path;
    EXPECT_FALSE(std::filesystem::exists(args_file)) << "PATH=" << path;
    EXPECT_TRUE(r.out.ends_with("\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\n" + looked_for))
        << r.out;
  }
}

// A dataset of one point has no area: the grid it gives is refused until mended, and
// one whose extent is not a number ends the run. gridder never sees either.
TEST_F(Process, GridsFromDegenerateDatasetsNeverReachGridder) {
  const std::string one_point = dir + "/point";
  std::filesystem::create_directories(one_point);
  // Both points are the same, so the extent is zero in latitude and in longitude.
  write_dataset(one_point + "/SITE", {{100, {{45.0f, 10.0f}, {45.0f, 10.0f}}}});
  // Goes through the grid's values in order, n to keep and y to change: the third, the upper
  // latitude, becomes 46 and the sixth, the right-hand longitude, becomes 11. That gives the point
  // at 45, 10 an area of one degree each way, and the remaining n answers end the questions.
  const std::string mend =
      "key Esc\nidle 5\ntype nny\ntype 46\nkey Enter\ntype nny\ntype 11\n"
      "key Enter\ntype nnn\nkey n\nkey n\nkey n\n";
  RunResult r =
      run_isocheck(CHOOSE_FIRST_AND_GO_ON + PROCESS_FROM_MENU + mend,
                   {.cwd = one_point, .env = {{"PATH", bin}}, .program = lone_isocheck()});
  EXPECT_EQ(r.status, STAND_IN_STATUS) << r.out << r.err;
  EXPECT_NE(r.out.find("This grid cannot go to gridder: UPPER LEFT must lie above and left of "
                       "LOWER RIGHT -- change it\n"),
            std::string::npos)
      << r.out;
  // The counts stay at 32767 lines, which leaves 32766 gaps over one degree: 1 / 32766 =
  // 3.05194e-05.
  EXPECT_EQ(read_file(args_file),
            "SITE\nSITE\n46\n10\n3.05194e-05\n3.05194e-05\n32767\n32767\n0.300000\n");

  const std::string no_number = dir + "/nan";
  std::filesystem::create_directories(no_number);
  // The first segment's box gets minus infinity as its western bound, which carries through to the
  // extent of the whole dataset.
  write_dataset(no_number + "/SITE", small_survey(),
                {.boxes = {{0, {-INFINITY, 11.5f, 44.5f, 45.5f}}}});
  // run() is not used here, so its clearing of the record has to be done by hand.
  std::filesystem::remove(args_file);
  r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + PROCESS_FROM_MENU + KEEP_EVERYTHING,
                   {.cwd = no_number, .env = {{"PATH", bin}}, .program = lone_isocheck()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(
      r.out.ends_with("The dataset's extent gives no grid: lat = 44.000000 .. 46.000000  "
                      "lon = -inf .. 12.000000\n\n"))
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(args_file));
}

// A dataset whose name would retitle the terminal, turn it red and clear it: every line
// that names it shows the name escaped, and gridder still gets the name itself.
TEST_F(Process, ControlCharactersInTheDatasetNameAreShownEscaped) {
  // Holds the raw bytes ESC (0x1b) and BEL (0x07); `shown` spells each as a backslash, an x and
  // two hex digits, and leaves the printable characters as they are.
  const std::string name = "E\x1b]0;owned\x07\x1b[31m\x1b[2J";
  const std::string shown = "E\\x1b]0;owned\\x07\\x1b[31m\\x1b[2J";
  const std::string folder = dir + "/hostile";
  std::filesystem::create_directories(folder);
  write_dataset(folder + "/" + name, small_survey());
  const RunResult r =
      run_isocheck(CHOOSE_FIRST_AND_GO_ON + PROCESS_FROM_MENU + KEEP_EVERYTHING,
                   {.cwd = folder, .env = {{"PATH", bin}}, .program = lone_isocheck()});
  EXPECT_EQ(r.status, STAND_IN_STATUS) << r.out << r.err;
  EXPECT_NE(r.out.find("Working file set -- '" + shown + "'\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Output NAME will be '" + shown + "'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ngridder " + shown + " " + shown + " "), std::string::npos) << r.out;
  // Looks for any raw ESC, BEL, carriage return or backspace in the whole output, beyond the lines
  // checked above.
  EXPECT_EQ(r.out.find_first_of(std::string("\x1b\x07\r\b", 4)), std::string::npos) << r.out;
  // Escaping is for display alone: the arguments hold the raw bytes, once as input and once as
  // output name.
  EXPECT_TRUE(read_file(args_file).starts_with(name + "\n" + name + "\n"));

  // A damaged header's message names it escaped too.
  write_dataset(folder + "/" + name, small_survey(), {.hdr_size = 1});
  // The script stops after the choice of dataset, because the program ends with the message while
  // loading and no menu appears.
  const RunResult damaged = run_isocheck(CHOOSE_FIRST_AND_GO_ON, {.cwd = folder});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_TRUE(damaged.out.ends_with("Header file '" + shown +
                                    ".hdr' is damaged: it holds no segment count.\n\n"))
      << damaged.out;
}

}  // namespace
