// One name rule for every program that opens a dataset: BASE with or without one of the
// three extensions (in any case) opens BASE; a BASE whose name holds a dot, which the
// interactive program could never open, is refused with the reason and the way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/interchange/interchange_fixture.h"
#include "tests/support/dataset_fixture.h"

namespace {

const std::vector<FixtureSegment> RING{
    {100, {{45.2f, 10.2f}, {45.2f, 10.8f}, {45.8f, 10.8f}, {45.8f, 10.2f}, {45.2f, 10.2f}}},
    {200, {{45.4f, 10.4f}, {45.4f, 10.6f}, {45.6f, 10.6f}, {45.6f, 10.4f}, {45.4f, 10.4f}}}};

// The program's command line that opens `name`, writing into dir.
std::vector<std::string> opening(const std::string& program, const std::string& name,
                                 const std::string& dir) {
  if (program == "report") return {ISOCHECK_REPORT, "-q", "--exit-zero", name};
  if (program == "gridder") {
    return {
        ISOCHECK_GRIDDER_BINARY, name, dir + "/grid", "46", "10", "0.1", "0.1", "11", "11", "0.3"};
  }
  std::filesystem::remove(dir + "/out.geojson");
  return {ISOCHECK_EXPORT, "-q", name, dir + "/out.geojson"};
}

TEST(DatasetNames, EveryProgramTakesTheBaseWithOrWithoutAnExtension) {
  const std::string dir = fixture_folder("names");
  write_dataset(dir + "/SITE", RING);
  for (const char* program : {"report", "gridder", "export"}) {
    for (const char* name : {"SITE", "SITE.hdr", "SITE.atr", "SITE.bin", "SITE.ATR"}) {
      const RunResult r = run_command(opening(program, dir + "/" + name, dir));
      EXPECT_EQ(r.status, 0) << program << " " << name << "\n" << r.err;
    }
  }
}

TEST(DatasetNames, ADottedBaseNameIsRefusedWithTheWayOut) {
  const std::string dir = fixture_folder("dotted");
  write_dataset(dir + "/my.site", RING);  // made by copying files: my.site.hdr, ...
  const std::string why =
      "'my.site' cannot name a dataset: isocheck opens one by its name up to the first dot, of "
      "1 to 47 characters: rename its three files (.hdr, .atr, .bin) to a name without a dot\n";
  const struct {
    const char* program;
    const char* prefix;
  } programs[] = {
      {"report", "isocheck-report: "}, {"gridder", "gridder: "}, {"export", "isocheck-export: "}};
  for (const auto& p : programs) {
    for (const char* name : {"my.site", "my.site.atr"}) {
      const RunResult r = run_command(opening(p.program, dir + "/" + name, dir));
      EXPECT_EQ(r.status, 1) << p.program << " " << name;
      EXPECT_EQ(r.err, p.prefix + why) << p.program << " " << name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/grid.tif"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.geojson"));
}

}  // namespace
