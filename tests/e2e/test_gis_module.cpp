// GDAL comes with the GIS module, which a batch program opens only when it reads or
// writes a GIS file (the gridder's GeoTIFF is its own): with the module missing, every
// other run works as before, and a GIS file is refused with the reason, nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_common.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;

TEST(GisModule, OpenedOnlyForAGisFile) {
  const std::string dir = fixture_folder("gis-module");
  write_dataset(dir + "/SITE", small_survey());
  const std::string missing = dir + "/none/isocheck-gis.so";
  const RunOptions without{.env = {{"ISOCHECK_GIS_MODULE", missing}}};

  RunResult r = run_command({ISOCHECK_REPORT, "-q", "--exit-zero", dir + "/SITE", "--csv",
                             dir + "/found.csv", "--png", dir + "/found.png"},
                            without);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/found.csv"));
  EXPECT_TRUE(fs::exists(dir + "/found.png"));
  // The gridder writes its GeoTIFF itself.
  r = run_command({ISOCHECK_GRIDDER_BINARY, dir + "/SITE", dir + "/grid", "46", "10", "0.25",
                   "0.5", "9", "5", "0.3"},
                  without);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/grid.tif"));
  EXPECT_TRUE(fs::exists(dir + "/grid.asc"));
  for (const char* program : {ISOCHECK_IMPORT, ISOCHECK_EXPORT}) {
    for (const char* option : {"--help", "--version"}) {
      r = run_command({program, option}, without);
      EXPECT_EQ(r.status, 0) << program << option << r.err;
    }
  }

  const std::string why = "cannot load the GIS module (" + missing + ": ";
  r = run_command({ISOCHECK_REPORT, "-q", "--exit-zero", dir + "/SITE", "--gpkg",
                   dir + "/found.gpkg"},
                  without);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir + "/found.gpkg"));
  r = run_command({ISOCHECK_EXPORT, "-q", dir + "/SITE", dir + "/out.gpkg"}, without);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("isocheck-export: " + why, 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir + "/out.gpkg"));

  // A module that is there but cannot be opened (GDAL's libraries opened before it or
  // not), or that is another program's: refused with the reason, nothing written.
  const std::string not_a_library = dir + "/text/isocheck-gis.so";
  fs::create_directories(dir + "/text");
  std::ofstream(not_a_library) << "not a shared object\n";
  const struct {
    std::string module;
    std::string err;
  } refused[] = {
      {not_a_library, "isocheck-export: cannot load the GIS module (" + not_a_library + ": "},
      {"libm.so.6", "isocheck-export: the GIS module libm.so.6 is not this program's"}};
  for (const auto& c : refused) {
    r = run_command({ISOCHECK_EXPORT, "-q", dir + "/SITE", dir + "/out.gpkg"},
                    {.env = {{"ISOCHECK_GIS_MODULE", c.module}}});
    EXPECT_EQ(r.status, 1) << c.module;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/out.gpkg")) << c.module;
  }

  // The build's own module, found beside the programs' folder.
  r = run_command({ISOCHECK_EXPORT, "-q", dir + "/SITE", dir + "/out.gpkg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/out.gpkg"));
}

}  // namespace
