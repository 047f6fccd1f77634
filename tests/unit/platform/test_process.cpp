// Finding the program to replace isocheck with: only absolute PATH directories count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Missing parent folders are made first, and the permissions are set last, once the content is
// written.
void write_program(const fs::path& path, fs::perms perms) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, perms);
}

TEST(FindProgram, OnlyExecutableFilesInAbsoluteDirectoriesAreFound) {
  TempDir dir;
  const std::string good = dir.file("good"), plain = dir.file("plain"), folder = dir.file("folder");
  write_program(dir.path() / "good/gridder", fs::perms::owner_all);
  write_program(dir.path() / "plain/gridder", fs::perms::owner_read | fs::perms::owner_write);
  // A folder usually carries execute permission, so testing that bit alone would accept this one.
  fs::create_directories(dir.path() / "folder/gridder");
  // A gridder beside the data, and one in a folder named by a relative entry.
  write_program(dir.path() / "gridder", fs::perms::owner_all);
  write_program(dir.path() / "rel/gridder", fs::perms::owner_all);
  // The current directory holds a runnable gridder, so a lookup that wrongly used an empty or
  // relative entry would find it and fail the cases below.
  const ScopedCwd in_data(dir.path());

  // Empty and relative entries are skipped without ending the search, so "rel::" still reaches the
  // good folder after it. A trailing slash on an entry is not doubled in the result.
  struct Case {
    std::string path_list, found;
  } cases[] = {
      {"", ""},
      {":", ""},
      {"::", ""},
      {"rel", ""},
      {"./rel:.:rel/", ""},
      {plain + ":" + folder, ""},
      {":" + good, good + "/gridder"},
      {good + ":", good + "/gridder"},
      {"rel::" + good + "/", good + "/gridder"},
      {plain + ":" + folder + ":" + good, good + "/gridder"},
      {dir.path().string(), dir.file("gridder")},  // the data's folder, named absolutely
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::find_program("gridder", c.path_list.c_str()), c.found)
        << "PATH=" << c.path_list;
  }
}

// A name with a slash comes back unchanged whatever the list holds, and an empty name gives an
// empty result.
TEST(FindProgram, NamesWithASlashAreTakenAsGivenAndNoPathMeansTheSystemDefault) {
  EXPECT_EQ(host::find_program("./gridder", "/usr/bin"), "./gridder");
  EXPECT_EQ(host::find_program("/opt/grid-it", ""), "/opt/grid-it");
  EXPECT_EQ(host::find_program("", "/bin"), "");
  // A null list falls back to the default directories, unlike the empty list above, which finds
  // nothing.
  const std::string sh = host::find_program("sh", nullptr);
  EXPECT_TRUE(sh == "/bin/sh" || sh == "/usr/bin/sh") << sh;
}

}  // namespace
