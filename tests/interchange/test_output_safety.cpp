// What a batch program leaves when its writes fail, when a rename of its commit fails or
// a signal comes in the middle of it, when another run holds its output, and when a
// format cannot take the output: the old output as it was, or the whole new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "host/output_lock.h"
#include "tests/interchange/interchange_fixture.h"
#include "tests/support/dataset_fixture.h"

namespace {

namespace fs = std::filesystem;

using Files = FolderFiles;

// LeakSanitizer cannot run under ptrace: a sanitizer build's leak check is off there.
const std::map<std::string, std::string> UNDER_STRACE{{"ASAN_OPTIONS", "detect_leaks=0"}};

bool have_strace() {
  return run_command({"strace", "-V"}).status == 0;
}

// The program under `ulimit -f` (KiB), so its writes past that fail with EFBIG.
RunResult run_limited(int kib, const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<std::string> a{"bash", "-c", "ulimit -f " + std::to_string(kib) + " && exec \"$@\"",
                             "limited"};
  a.insert(a.end(), argv.begin(), argv.end());
  return run_command(a, {.cwd = cwd});
}

class OutputSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture_folder("safety");
    for (const auto& [name, args] : std::map<std::string, std::vector<std::string>>{
             {"SMALL", {"--points", "3000", "--seed", "4"}},
             {"LARGE", {"--points", "12000", "--seed", "3"}}}) {
      std::vector<std::string> argv{ISOCHECK_GENERATOR, "--out", dir + "/" + name};
      argv.insert(argv.end(), args.begin(), args.end());
      ASSERT_EQ(run_command(argv).status, 0);
    }
  }
  std::string dir;
};

// A write the file system refuses (here the file size limit, as a full disk would) fails
// the run in every format, the old output left whole: drivers that keep quiet about it
// are caught by reading their file back.
TEST_F(OutputSafety, AFullDiskLeavesTheOldOutputInEveryFormat) {
  for (const char* name : {"o.geojson", "o.fgb", "o.kml", "o.gml", "o.shp", "o.gpkg", "o.csv"}) {
    const std::string out = dir + "/" + fs::path(name).stem().string() + "-" +
                            fs::path(name).extension().string().substr(1);
    fs::create_directory(out);
    ASSERT_EQ(run_export({"-q", dir + "/SMALL", name}, out).status, 0) << name;
    const Files before = folder_files(out);
    const RunResult r = run_limited(40, {ISOCHECK_EXPORT, "-q", "--overwrite", dir + "/LARGE", name}, out);
    EXPECT_EQ(r.status, 1) << name << r.err;
    EXPECT_EQ(r.err.rfind(std::string("isocheck-export: cannot write"), 0), 0u) << name << r.err;
    EXPECT_EQ(folder_files(out), before) << name;
  }
}

// The import's dataset likewise: the old one stays, sidecar and all.
TEST_F(OutputSafety, AFullDiskLeavesTheOldDataset) {
  ASSERT_EQ(run_export({"-q", dir + "/LARGE", dir + "/large.gpkg"}).status, 0);
  ASSERT_EQ(run_export({"-q", dir + "/SMALL", dir + "/small.gpkg"}).status, 0);
  const std::string out = dir + "/out";
  fs::create_directory(out);
  ASSERT_EQ(run_import({"-q", dir + "/small.gpkg", "D"}, out).status, 0);
  const Files before = folder_files(out);
  ASSERT_EQ(before.size(), 4u);  // .hdr .atr .bin .json
  const RunResult r = run_limited(40, {ISOCHECK_IMPORT, "-q", "--overwrite", dir + "/large.gpkg", "D"}, out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "isocheck-import: cannot write 'D.bin': File too large\n");
  EXPECT_EQ(folder_files(out), before);
}

// Another run holding the output: refused at once, naming it; nothing touched.
TEST_F(OutputSafety, AnOutputHeldByAnotherRunIsRefused) {
  const std::string out = dir + "/o.gpkg";
  const host::OutputLock held(out);
  const RunResult r = run_export({"-q", dir + "/SMALL", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "isocheck-export: '" + out + "' is being written by another run (process " +
                       std::to_string(getpid()) + "); try again when it has ended\n");
  EXPECT_FALSE(fs::exists(out));
  // A dataset is held by its .atr.
  ASSERT_EQ(run_export({"-q", dir + "/SMALL", dir + "/small.gpkg"}).status, 0);
  const host::OutputLock dataset(dir + "/D.atr");
  const RunResult i = run_import({"-q", dir + "/small.gpkg", dir + "/D"});
  EXPECT_EQ(i.status, 1);
  EXPECT_EQ(i.err, "isocheck-import: '" + dir + "/D.atr' is being written by another run "
                   "(process " + std::to_string(getpid()) + "); try again when it has ended\n");
  EXPECT_FALSE(fs::exists(dir + "/D.hdr"));
}

// A shapefile's side files are the output too: a user's o.dbf is not replaced without
// --overwrite, and an overwrite leaves no stale index of the old shapefile.
TEST_F(OutputSafety, SideFilesCountAsTheOutput) {
  write_bytes(dir + "/o.dbf", {1, 2, 3});
  RunResult r = run_export({"-q", dir + "/SMALL", dir + "/o.shp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "isocheck-export: '" + dir +
                       "/o.dbf' already exists (give --overwrite to replace it)\n");
  EXPECT_EQ(read_bytes(dir + "/o.dbf"), (std::vector<std::uint8_t>{1, 2, 3}));
  write_bytes(dir + "/o.qix", {4, 5});
  r = run_export({"-q", "--overwrite", dir + "/SMALL", dir + "/o.shp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir + "/o.qix"));
  EXPECT_GT(read_bytes(dir + "/o.dbf").size(), 3u);
}

// Formats that cannot take the lines, or write no file, are refused before any work.
TEST_F(OutputSafety, FormatsWithoutGeometriesOrFilesAreRefused) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"o.xlsx"}, "the XLSX format cannot hold lines: 'o.xlsx' needs a format with geometries"},
      {{"o.ods"}, "the ODS format cannot hold lines: 'o.ods' needs a format with geometries"},
      {{"-f", "Memory", "o.mem"}, "the Memory driver writes no file: 'o.mem' needs a format"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end() - 1);
    args.push_back(dir + "/SMALL");
    args.push_back(c.args.back());
    const std::string out = dir + "/refused";
    fs::create_directories(out);
    const RunResult r = run_export(args, out);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err.rfind("isocheck-export: " + c.err, 0), 0u) << r.err;
    EXPECT_TRUE(folder_files(out).empty()) << c.err;
  }
}

// A rename of the commit that fails, at each of its steps (strace injects the error):
// the old dataset is whole afterwards, never a new .bin beside an old .hdr.
TEST_F(OutputSafety, AFailedRenameAtAnyStepLeavesTheOldDataset) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed: rename faults not injected";
  ASSERT_EQ(run_export({"-q", dir + "/LARGE", dir + "/large.gpkg"}).status, 0);
  ASSERT_EQ(run_export({"-q", dir + "/SMALL", dir + "/small.gpkg"}).status, 0);
  const std::string out = dir + "/out";
  fs::create_directory(out);
  ASSERT_EQ(run_import({"-q", dir + "/small.gpkg", "D"}, out).status, 0);
  const Files before = folder_files(out);
  // Four old files aside, four new ones in.
  for (int step = 1; step <= 9; ++step) {
    const RunResult r = run_command(
        {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
         "inject=renameat2:error=EIO:when=" + std::to_string(step), ISOCHECK_IMPORT, "-q",
         "--overwrite", dir + "/large.gpkg", "D"},
        {.cwd = out, .env = UNDER_STRACE});
    if (step == 9) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(folder_files(out), before);
      break;
    }
    EXPECT_EQ(r.status, 1) << "step " << step;
    EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
    EXPECT_EQ(folder_files(out), before) << "step " << step;
  }
}

// A signal during the commit, at each rename: the commit is undone and the run dies of
// the signal; the old shapefile is whole.
TEST_F(OutputSafety, ASignalDuringTheCommitUndoesIt) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed: signals not injected";
  const std::string out = dir + "/out";
  fs::create_directory(out);
  ASSERT_EQ(run_export({"-q", dir + "/SMALL", "o.shp"}, out).status, 0);
  const Files before = folder_files(out);
  for (int step = 1; step <= 8; ++step) {
    const RunResult r = run_command(
        {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
         "inject=renameat2:signal=INT:when=" + std::to_string(step), ISOCHECK_EXPORT, "-q",
         "--overwrite", dir + "/LARGE", "o.shp"},
        {.cwd = out, .env = UNDER_STRACE});
    EXPECT_EQ(r.status, 128 + 2) << "step " << step << r.err;
    EXPECT_EQ(folder_files(out), before) << "step " << step;
  }
}

// A signal that comes once the commit is complete (here as the run lets go of its lock)
// changes nothing: status 0, the new output in place, and a note that says so. (The
// first unlink of a GeoJSON export is its staging folder's, after the renames.)
TEST_F(OutputSafety, ASignalAfterTheCommitKeepsTheOutputAndSaysSo) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed: signals not injected";
  const std::string out = dir + "/late";
  fs::create_directory(out);
  const RunResult r = run_command({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                   "inject=unlink:signal=TERM:when=1", ISOCHECK_EXPORT, "-q",
                                   dir + "/SMALL", "o.geojson"},
                                  {.cwd = out, .env = UNDER_STRACE});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "isocheck-export: Terminated came after the output was complete: it is kept\n");
  EXPECT_EQ(folder_files(out).size(), 1u);
  EXPECT_TRUE(fs::exists(out + "/o.geojson"));
}

// A dataset point that is not a position is a damaged dataset, not a line without its
// geometry.
TEST_F(OutputSafety, APointThatIsNoPositionIsADamagedDataset) {
  write_dataset(dir + "/NAN", {{10, {{45.0f, 10.0f}, {std::numeric_limits<float>::quiet_NaN(), 10.5f}}}});
  const RunResult r = run_export({"-q", dir + "/NAN", dir + "/n.geojson"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "isocheck-export: Point file '" + dir +
                       "/NAN.bin' is damaged: point 2 of segment 1 is not a position.\n");
  EXPECT_FALSE(fs::exists(dir + "/n.geojson"));
}

// The same wherever the point lies in a large point file, whichever of its reads it
// arrives in: the first, a middle or the last point of a record, one cut by the end of
// a buffer, past the first buffer.
TEST_F(OutputSafety, APointThatIsNoPositionIsFoundAnywhereInALargeFile) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    int segment, point;  // from 0
    float lat, lon;
  } cases[] = {{3, 0, std::numeric_limits<float>::quiet_NaN(), 10.0f},
               {4, 17000, 45.0f, -inf},
               {4, 29999, inf, 10.0f},
               {0, 29999, 45.0f, std::numeric_limits<float>::quiet_NaN()},
               // Points that straddle the reader's buffers (of 1 MB, the first after a
               // seek shorter) in this file.
               {0, 8189, -inf, 10.0f},
               {4, 2868, 45.0f, std::numeric_limits<float>::quiet_NaN()}};
  for (const auto& c : cases) {
    std::vector<FixtureSegment> segments;
    for (int i = 0; i < 5; ++i) {
      FixtureSegment s{10 * (i + 1), {}};
      for (int k = 0; k < 30000; ++k) {
        s.points.push_back(
            {45.0f + 1e-5f * static_cast<float>(k), 10.0f + 0.01f * static_cast<float>(i)});
      }
      segments.push_back(std::move(s));
    }
    segments[static_cast<std::size_t>(c.segment)].points[static_cast<std::size_t>(c.point)] = {
        c.lat, c.lon};
    write_dataset(dir + "/BAD", segments);
    const RunResult r = run_export({"-q", "--overwrite", dir + "/BAD", dir + "/bad.gpkg"});
    EXPECT_EQ(r.status, 1) << c.segment << " " << c.point;
    EXPECT_EQ(r.err, "isocheck-export: Point file '" + dir + "/BAD.bin' is damaged: point " +
                         std::to_string(c.point + 1) + " of segment " +
                         std::to_string(c.segment + 1) + " is not a position.\n");
    EXPECT_FALSE(fs::exists(dir + "/bad.gpkg"));
  }
}

}  // namespace
