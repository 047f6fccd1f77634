#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_common.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_bytes(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> DATASET{"SITE.atr", "SITE.bin", "SITE.hdr"};

class Gridder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("gridder");
    write_dataset(dir + "/SITE", small_survey());
  }

  // gridder SITE OUT with the grid 46 N 10 E, 0.25 x 0.5 degrees, 9 x 5 lines, FLEX 0.3.
  RunResult run(std::vector<std::string> args = {}) {
    if (args.empty()) args = {"SITE", "OUT", "46", "10", "0.25", "0.5", "9", "5", "0.300000"};
    args.insert(args.begin(), ISOCHECK_GRIDDER_BINARY);
    return run_command(args, {.cwd = dir});
  }

  std::string dir;
};

TEST_F(Gridder, WritesTheTwoGridsAndSaysWhatItDid) {
  const RunResult r = run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");  // progress only on a terminal
  EXPECT_TRUE(
      r.out.starts_with("gridder: wrote OUT.tif and OUT.asc\n"
                        "  grid 5 x 9 nodes (longitude x latitude), "))
      << r.out;
  std::vector<std::string> files = DATASET;
  files.insert(files.begin(), {"OUT.asc", "OUT.prj", "OUT.tif"});
  EXPECT_EQ(names_in(dir), files);

  // Nodes are cell centres: the corner lies half a spacing out.
  const std::string asc = slurp(dir + "/OUT.asc");
  EXPECT_TRUE(
      asc.starts_with("ncols 5\nnrows 9\nxllcorner 9.75\nyllcorner 43.875\n"
                      "dx 0.5\ndy 0.25\nNODATA_value -9999\n"))
      << asc;
  const std::size_t header_end = asc.find("-9999\n") + 6;
  std::istringstream rows(asc.substr(header_end));
  std::vector<float> values;
  for (float v; rows >> v;) values.push_back(v);
  ASSERT_EQ(values.size(), 45u);
  // 45.5 N 11 E lies on the 100 ring's north side. 46 N 10 E is outside every bracket
  // but within the data, two nodes from the 100 ring: within an interval (10) of it.
  EXPECT_FLOAT_EQ(values[2 * 5 + 2], 100.0f);
  EXPECT_GE(values[0], 90.0f);
  EXPECT_LE(values[0], 110.0f);

  const RunResult info = run_command({"gdalinfo", dir + "/OUT.tif"});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* line : {"Size is 5, 9", "Origin = (9.750000000000000,46.125000000000000)",
                           "Pixel Size = (0.500000000000000,-0.250000000000000)", "Type=Float32",
                           "NoData Value=-9999", "ID[\"EPSG\",4326]"}) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  }
  const RunResult node =
      run_command({"gdallocationinfo", "-valonly", "-geoloc", dir + "/OUT.tif", "11", "45.5"});
  EXPECT_EQ(node.out, "100\n") << node.err;

  const RunResult again = run();
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(
      again.out.starts_with("gridder: wrote OUT.tif and OUT.asc (replacing the earlier output)\n"))
      << again.out;
  EXPECT_EQ(slurp(dir + "/OUT.asc"), asc);
}

TEST_F(Gridder, BadArgumentsGiveTheUsageAndStatus2) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"SITE", "OUT", "46", "10"}, "expected 9 arguments after the program name, got 4"},
      {{"SITE", "OUT", "46", "ten", "0.25", "0.5", "9", "5", "0.3"},
       "UL_LON must be a number, not 'ten'"},
      {{"SITE", "OUT", "46", "10", "0", "0.5", "9", "5", "0.3"},
       "DEL_LAT must be above 0, not '0'"},
      {{"SITE", "OUT", "46", "10", "0.25", "0.5", "9", "40000", "0.3"},
       "NUM_LON must be a whole number from 2 to 32767, not '40000'"},
      {{"SITE", "OUT", "-91", "10", "0.25", "0.5", "9", "5", "0.3"},
       "UL_LAT must be within -90 to 90, not '-91'"},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("gridder: " + c.message +
                                  "\n\nUsage: gridder BASE OUTPUT UL_LAT UL_LON DEL_LAT DEL_LON "
                                  "NUM_LAT NUM_LON FLEX\n"))
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(names_in(dir), DATASET);
}

// Process sends FLEX as typed (printed with %f): one outside 0..1 still gives the grid,
// at the nearer end, and the summary says so.
TEST_F(Gridder, FlexOutsideItsRangeIsTakenAtTheNearerEnd) {
  const RunResult r = run({"SITE", "OUT", "46", "10", "0.25", "0.5", "9", "5", "1.500000"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n  FLEX 1.500000 taken as 1: it runs from 0 to 1\n"), std::string::npos)
      << r.out;
  const std::string asc = slurp(dir + "/OUT.asc");
  ASSERT_EQ(run({"SITE", "ONE", "46", "10", "0.25", "0.5", "9", "5", "1"}).status, 0);
  // The same grid as FLEX 1's, byte for byte.
  EXPECT_EQ(asc, slurp(dir + "/ONE.asc"));
}

// A corner typed with the wrong sign puts the grid off the data: said before any output.
TEST_F(Gridder, GridOffTheDataEndsBeforeAnyOutput) {
  const RunResult r = run({"SITE", "OUT", "-46", "10", "0.25", "0.5", "9", "5", "0.3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gridder: no node of the grid lies within the dataset (grid: latitude -48 to -46, "
            "longitude 10 to 12; dataset: latitude 44 to 46, longitude 10 to 12): check the "
            "corners' signs\n");
  EXPECT_EQ(names_in(dir), DATASET);
  // One node on the data's edge is enough.
  EXPECT_EQ(run({"SITE", "OUT", "44", "12", "0.25", "0.5", "9", "5", "0.3"}).status, 0);
}

// The import's sidecar gives the Z scale and unit: the grids come out in the source's
// units, the GeoTIFF names the unit, and the .asc's CRS reads back from its .prj.
TEST_F(Gridder, SidecarUnitsAndTheCrsReadBack) {
  {
    std::ofstream(dir + "/SITE.json") << "{\"z_scale\": 10, \"z_unit\": \"metre\", \"outline\": []}";
  }
  const RunResult r = run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" metre (the stored Z / 10), "), std::string::npos) << r.out;
  const RunResult node =
      run_command({"gdallocationinfo", "-valonly", "-geoloc", dir + "/OUT.tif", "11", "45.5"});
  EXPECT_EQ(node.out, "10\n") << node.err;
  const RunResult tif = run_command({"gdalinfo", dir + "/OUT.tif"});
  EXPECT_NE(tif.out.find("Unit Type: metre"), std::string::npos) << tif.out;
  EXPECT_NE(tif.out.find("ID[\"EPSG\",4326]"), std::string::npos) << tif.out;
  const RunResult asc = run_command({"gdalinfo", dir + "/OUT.asc"});
  EXPECT_NE(asc.out.find("GEOGCRS[\"WGS 84"), std::string::npos) << asc.out;
  const RunResult asc_node =
      run_command({"gdallocationinfo", "-valonly", "-geoloc", dir + "/OUT.asc", "11", "45.5"});
  EXPECT_EQ(asc_node.out, "10\n") << asc_node.err;

  // A sidecar that cannot be read leaves Z as stored, with a warning.
  { std::ofstream(dir + "/SITE.json") << "{\"z_scale\": "; }
  const RunResult bad = run();
  ASSERT_EQ(bad.status, 0) << bad.err;
  EXPECT_EQ(bad.err,
            "gridder: warning: 'SITE.json' is not valid JSON: unexpected end at byte 13: Z left "
            "as stored\n");
  const RunResult stored =
      run_command({"gdallocationinfo", "-valonly", "-geoloc", dir + "/OUT.tif", "11", "45.5"});
  EXPECT_EQ(stored.out, "100\n");
}

// The surface's rows move three apart on as many threads as the cores allow; the grid
// is the same bytes on one core as on all of them.
TEST_F(Gridder, SameGridOnOneCoreAsOnAll) {
  const std::vector<std::string> grid{"46", "10", "0.005", "0.005", "401", "401", "0.3"};
  std::vector<std::string> all{ISOCHECK_GRIDDER_BINARY, "SITE", "ALL"};
  all.insert(all.end(), grid.begin(), grid.end());
  const RunResult many = run_command(all, {.cwd = dir});
  ASSERT_EQ(many.status, 0) << many.err;
  std::vector<std::string> one{"taskset", "-c", "0", ISOCHECK_GRIDDER_BINARY, "SITE", "ONE"};
  one.insert(one.end(), grid.begin(), grid.end());
  const RunResult single = run_command(one, {.cwd = dir});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_TRUE(slurp(dir + "/ALL.asc") == slurp(dir + "/ONE.asc"));
}

TEST_F(Gridder, HelpAndVersion) {
  const RunResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: gridder BASE OUTPUT")) << help.out;
  const RunResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "gridder 0.1.0\n");
}

TEST_F(Gridder, DamagedOrMissingDatasetEndsWithTheReadersMessage) {
  fs::resize_file(dir + "/SITE.bin", 30);
  const RunResult damaged = run();
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(damaged.err.rfind("gridder: Point file '", 0), 0u) << damaged.err;
  EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
  EXPECT_EQ(names_in(dir), DATASET);

  const RunResult missing = run({"NONE", "OUT", "46", "10", "0.25", "0.5", "9", "5", "0.3"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("gridder: Could not open 'NONE."), std::string::npos) << missing.err;
  EXPECT_EQ(names_in(dir), DATASET);
}

// Stopped while its staged output exists, then interrupted: nothing is left behind.
TEST_F(Gridder, InterruptedRunLeavesNoOutput) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(dir.c_str()) != 0 || null < 0 || dup2(null, 1) < 0) _exit(126);
    execl(ISOCHECK_GRIDDER_BINARY, "gridder", "SITE", "BIG", "46", "10", "0.0008", "0.0008", "2500",
          "2500", "0.3", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool staged = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!staged && std::chrono::steady_clock::now() < give_up) {
    for (const std::string& name : names_in(dir)) staged = staged || name.starts_with(".BIG.tif");
    if (!staged) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGSTOP);
  ASSERT_TRUE(staged);
  // Still staged: the run had not finished when it was stopped.
  ASSERT_FALSE(fs::exists(dir + "/BIG.asc"));
  kill(pid, SIGINT);
  kill(pid, SIGCONT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(names_in(dir), DATASET);
}

// Process's ten arguments, from isocheck itself, with the real gridder on PATH.
TEST_F(Gridder, ProcessHandsOverAndTheGridIsWritten) {
  const std::string bin = fs::path(ISOCHECK_GRIDDER_BINARY).parent_path().string();
  const RunResult r =
      run_isocheck(CHOOSE_FIRST_AND_GO_ON +
                       "idle 5\nkey Right\nidle 5\nkey Right\nidle 5\nkey Right\n"
                       "idle 5\nkey Enter\nidle 5\nkey Esc\nidle 5\nkey n\nkey n\nkey n\n",
                   {.cwd = dir, .env = {{"PATH", bin}}});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::size_t vector_at = r.out.find("gridder SITE SITE ");
  ASSERT_NE(vector_at, std::string::npos) << r.out;
  std::istringstream argv(r.out.substr(vector_at));
  std::string program, base, output, ul_lat, ul_lon, del_lat, del_lon, num_lat, num_lon, flex;
  argv >> program >> base >> output >> ul_lat >> ul_lon >> del_lat >> del_lon >> num_lat >>
      num_lon >> flex;
  EXPECT_EQ(flex, "0.300000");
  EXPECT_NE(r.out.find("gridder: wrote SITE.tif and SITE.asc\n  grid " + num_lon + " x " + num_lat +
                       " nodes"),
            std::string::npos)
      << r.out;
  std::vector<std::string> files = DATASET;
  files.insert(files.end(), {"SITE.asc", "SITE.prj", "SITE.tif", "input.script"});
  std::sort(files.begin(), files.end());
  EXPECT_EQ(names_in(dir), files);
  EXPECT_TRUE(
      slurp(dir + "/SITE.asc").starts_with("ncols " + num_lon + "\nnrows " + num_lat + "\n"));
}

}  // namespace
