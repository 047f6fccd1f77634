// isocheck-report on the datasets the import writes that have no extent or no number to
// speak of, and on damaged records: it reports (or refuses) with a status, never aborts,
// and prints no "nan"; its outputs, asked for together, appear together or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/dataset_fixture.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;

RunResult report(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), ISOCHECK_REPORT);
  return run_command(args, {.cwd = dir});
}

TEST(ReportDegenerate, DatasetsOfNoExtentOrNoNumberAreReported) {
  const std::string dir = fixture_folder("degenerate");
  constexpr float INF = std::numeric_limits<float>::infinity();
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float TINY = 1e-40f;  // denormal
  const std::vector<FixtureSegment> ring{{20, {{45.0f, 10.0f}, {45.5f, 10.5f}, {45.0f, 11.0f}}}};
  const struct {
    const char* name;
    std::vector<FixtureSegment> segments;
    FixtureDamage damage;
  } cases[] = {
      {"ONEPOINT", {{10, {{45.0f, 10.0f}}}}, {}},
      {"SAMEPOINTS", {{10, {{45.0f, 10.0f}, {45.0f, 10.0f}}}}, {}},
      {"DENORMAL", {{10, {{TINY, TINY}, {2 * TINY, 3 * TINY}}}, {20, {{TINY, 3 * TINY}, {3 * TINY, TINY}}}}, {}},
      {"INFLON", {{10, {{45.0f, 10.0f}, {45.5f, INF}}}, ring[0]}, {}},
      {"NANPOINT", {{10, {{45.0f, 10.0f}, {NaN, 10.5f}, {45.5f, 11.0f}}}, ring[0]}, {}},
      {"NEGATIVECOUNT", {ring[0], {30, {{46.0f, 10.0f}, {46.5f, 10.5f}}}}, {.point_counts = {{1, -5}}}},
  };
  for (const auto& c : cases) {
    write_dataset(dir + "/" + c.name, c.segments, c.damage);
    const RunResult r = report(dir, {"-q", c.name});
    EXPECT_TRUE(r.status == 0 || r.status == 4) << c.name << " status " << r.status << r.err;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << c.name << r.out;
    EXPECT_TRUE(r.out.starts_with(std::string("isocheck-report: ") + c.name + ", view "))
        << c.name << r.out << r.err;
  }
}

// Output names checked before the work; a format that cannot hold points refused then.
TEST(ReportDegenerate, BadOutputNamesAreRefusedBeforeTheWork) {
  const std::string dir = fixture_folder("names");
  write_dataset(dir + "/SITE", {{20, {{45.0f, 10.0f}, {45.5f, 10.5f}, {45.0f, 11.0f}}}});
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--png", "x.txt"}, "isocheck-report: cannot write 'x.txt': the map is written as a .png\n"},
      {{"--gpkg", "f.xlsx"},
       "isocheck-report: the XLSX format cannot hold points: 'f.xlsx' needs a format with "
       "geometries (GPKG, GeoJSON, ESRI Shapefile, ...)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-q", "--csv", "f.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("SITE");
    const RunResult r = report(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");  // no analysis ran
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(dir + "/f.csv"));
  }
}

// A signal at the staging of the report's outputs: none of them appears, nothing staged
// is left, and the run dies of it.
TEST(ReportDegenerate, OutputsAppearTogetherOrNotAtAll) {
  if (run_command({"strace", "-V"}).status != 0) GTEST_SKIP() << "strace is not installed";
  const std::string dir = fixture_folder("together");
  write_dataset(dir + "/SITE", {{20, {{45.0f, 10.0f}, {45.5f, 10.5f}, {45.0f, 11.0f}}},
                                {30, {{45.0f, 10.2f}, {45.6f, 10.5f}, {45.0f, 10.8f}}}});
  for (const char* when : {"2+", "5+", "8+"}) {
    const RunResult r = run_command({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                     std::string("inject=mkdir:signal=INT:when=") + when,
                                     ISOCHECK_REPORT, "-q", "SITE", "--csv", "f.csv", "--gpkg",
                                     "f.gpkg", "--png", "f.png"},
                                    // LeakSanitizer cannot run under ptrace.
                                    {.cwd = dir, .env = {{"ASAN_OPTIONS", "detect_leaks=0"}}});
    EXPECT_EQ(r.status, 128 + 2) << when << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SITE.atr", "SITE.bin", "SITE.hdr"})) << when;
  }
  const RunResult r =
      report(dir, {"-q", "SITE", "--csv", "f.csv", "--gpkg", "f.gpkg", "--png", "f.png"});
  EXPECT_TRUE(r.status == 0 || r.status == 4) << r.err;
  for (const char* f : {"f.csv", "f.gpkg", "f.png"}) EXPECT_TRUE(fs::exists(dir + "/" + f)) << f;
}

}  // namespace
