// The DOS directory search: wildcards, host paths, DOS time stamps, and what a search
// in a real folder finds.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "platform/dos_search.h"
#include "tests/support/file_times.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using platform::DosFileInfo;
using platform::DosSearch;

namespace {

// Runs one search to its end and returns the results keyed by name exactly as reported, so lookups
// in the map are case-sensitive even though the matching is not. A search that finds nothing gives
// an empty map.
std::map<std::string, DosFileInfo> search_all(const std::string& pattern) {
  std::map<std::string, DosFileInfo> found;
  DosSearch search;
  DosFileInfo info;
  // The first call both starts the search and delivers a result, so the body must run before the
  // first dos_find_next.
  for (bool more = platform::dos_find_first(pattern, search, info); more;
       more = platform::dos_find_next(search, info)) {
    // The map would silently overwrite a repeated name, so the duplicate test has to come before
    // the store.
    EXPECT_FALSE(found.count(info.name)) << info.name << " found twice";
    found[info.name] = info;
  }
  return found;
}

std::set<std::string> names(const std::map<std::string, DosFileInfo>& found) {
  std::set<std::string> result;
  for (const auto& [name, info] : found) result.insert(name);
  return result;
}

}  // namespace

// Case is ignored on both sides and a pattern must cover the whole name. A question mark takes
// exactly one character, so "?.atr" refuses both "ab.atr" and ".atr".
TEST(DosWildcard, MatchesAsDosDid) {
  struct Case {
    const char* wildcard;
    const char* name;
    bool match;
  };
  // A closing ".*" also accepts a name without a dot: "DATA.*" takes "DATA" but not "DATA2". The
  // long run of a's has no b, so a matcher that retries every split between its stars does much
  // work before it can say no.
  const Case cases[] = {
      {"*.atr", "SURVEY.ATR", true},
      {"*.ATR", "survey.atr", true},
      {"*.atr", "survey.atrx", false},
      {"*.atr", "atr", false},
      {"*.atr", "a.b.atr", true},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*.*", "x.", true},
      {"DATA.*", "DATA", true},
      {"DATA.*", "data.bin", true},
      {"DATA.*", "DATA2", false},
      {"?.atr", "a.atr", true},
      {"?.atr", "ab.atr", false},
      {"?.atr", ".atr", false},
      {"S*Y.A?R", "survey.atr", true},
      {"S*Y.A?R", "survey.ar", false},
      {"site.atr", "SITE.ATR", true},
      {"site.atr", "site.atr2", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"*", "anything.at.all", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::dos_wildcard_match(c.wildcard, c.name), c.match)
        << c.wildcard << " vs " << c.name;
}

// Only a letter before the colon counts as a drive, so "1:x" stays whole. A separator right after
// the drive goes with it, which makes the path relative, while a leading separator without a drive
// is kept. Letter case is not changed.
TEST(DosWildcard, HostPathDropsTheDriveAndTurnsSeparators) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\MAPS\\SITE.ATR", "MAPS/SITE.ATR"},
      {"C:SITE.ATR", "SITE.ATR"},
      {"c:/maps/site.atr", "maps/site.atr"},
      {"MAPS\\DATA\\*.ATR", "MAPS/DATA/*.ATR"},
      {"/tmp/x/*.atr", "/tmp/x/*.atr"},
      {"\\*.ATR", "/*.ATR"},
      {"1:x", "1:x"},
  };
  for (const auto& [dos, host] : cases) EXPECT_EQ(platform::host_path(dos), host) << dos;
}

// The date packs years since 1980, month and day; the time packs hours, minutes and seconds
// halved. So 2000 is stored as 20, and 59 seconds as 29, the odd second being lost.
TEST(DosDateTime, PacksLocalTimeAndClampsToTheDosRange) {
  std::uint16_t date = 0, time = 0;
  platform::dos_date_time(local_time(2000, 1, 5, 13, 7, 59), date, time);
  EXPECT_EQ(date, (20 << 9) | (1 << 5) | 5);
  EXPECT_EQ(time, (13 << 11) | (7 << 5) | 29);

  platform::dos_date_time(local_time(1994, 12, 31, 23, 59, 0), date, time);
  EXPECT_EQ(date, (14 << 9) | (12 << 5) | 31);
  EXPECT_EQ(time, (23 << 11) | (59 << 5));

  // A time before 1980 becomes the start of the range, 1 January 1980 at midnight; the noon of the
  // input is dropped too.
  platform::dos_date_time(local_time(1975, 6, 1, 12, 0, 0), date, time);
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(time, 0);
}

// The dot file and the folder both match "*.atr" by name, yet neither may be reported.
TEST(DosSearchTest, FindsRegularVisibleFilesWithSizeAndTime) {
  TempDir dir;
  dir.write("SURVEY.ATR", "12345");
  dir.write("north.atr", "");
  dir.write("Mixed.Atr", "abc");
  dir.write("survey.hdr", "x");
  dir.write(".hidden.atr", "x");
  fs::create_directory(dir.path() / "folder.atr");
  set_mtime(dir.path() / "SURVEY.ATR", local_time(2000, 2, 29, 8, 30, 10));

  // The patterns below name no folder, so they are searched in the current directory.
  ScopedCwd cwd(dir.path());
  const auto found = search_all("*.atr");
  EXPECT_EQ(names(found), (std::set<std::string>{"SURVEY.ATR", "north.atr", "Mixed.Atr"}));
  const DosFileInfo& survey = found.at("SURVEY.ATR");
  EXPECT_EQ(survey.size, 5);
  EXPECT_EQ(survey.date, (20 << 9) | (2 << 5) | 29);
  EXPECT_EQ(survey.time, (8 << 11) | (30 << 5) | 5);
  EXPECT_EQ(found.at("north.atr").size, 0);

  EXPECT_EQ(names(search_all("*.*")),
            (std::set<std::string>{"SURVEY.ATR", "north.atr", "Mixed.Atr", "survey.hdr"}));
  EXPECT_TRUE(search_all("*.bin").empty());
}

TEST(DosSearchTest, ReportsSizesBeyondThirtyTwoBits) {
  TempDir dir;
  dir.write("BIG.ATR", "");
  // The size is 2147483648, one more than a signed 32-bit integer holds, so a narrower size field
  // would turn negative.
  fs::resize_file(dir.path() / "BIG.ATR", std::uintmax_t{1} << 31);  // sparse
  ScopedCwd cwd(dir.path());
  const auto found = search_all("*.ATR");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.at("BIG.ATR").size, std::int64_t{1} << 31);
}

TEST(DosSearchTest, FollowsDirectoriesAndDrivePrefixes) {
  TempDir dir;
  fs::create_directories(dir.path() / "MAPS" / "Deep");
  dir.write("TOP.ATR", "");
  dir.write("MAPS/SITE.ATR", "1");
  dir.write("MAPS/Deep/low.atr", "22");
  ScopedCwd cwd(dir.path());

  // Each folder level holds one file with a name of its own, so the name found tells which folder
  // was searched.
  const std::set<std::string> top{"TOP.ATR"}, maps{"SITE.ATR"}, deep{"low.atr"};
  EXPECT_EQ(names(search_all("C:*.ATR")), top);
  // The root of the drive stands for the current directory, not for the root of the host's file
  // system.
  EXPECT_EQ(names(search_all("C:\\*.ATR")), top);
  EXPECT_EQ(names(search_all("C:\\MAPS\\*.ATR")), maps);
  EXPECT_EQ(names(search_all("MAPS/*.atr")), maps);
  EXPECT_EQ(names(search_all("maps\\*.atr")), maps);  // folder found ignoring case
  EXPECT_EQ(names(search_all("C:\\maps\\DEEP\\*.*")), deep);
  EXPECT_EQ(names(search_all((dir.path() / "MAPS" / "*.ATR").string())), maps);
  // A missing folder, a file used as a folder and a pattern with no name part each give an empty
  // search, not an error.
  EXPECT_TRUE(search_all("NOWHERE\\*.ATR").empty());
  EXPECT_TRUE(search_all("TOP.ATR\\*.*").empty());
  EXPECT_TRUE(search_all("MAPS\\").empty());
}

TEST(DosSearchTest, ASearchThatEndsStaysEnded) {
  TempDir dir;
  dir.write("ONE.ATR", "");
  ScopedCwd cwd(dir.path());
  DosSearch search;
  DosFileInfo info;
  ASSERT_TRUE(platform::dos_find_first("*.ATR", search, info));
  EXPECT_EQ(info.name, "ONE.ATR");
  EXPECT_FALSE(platform::dos_find_next(search, info));
  EXPECT_FALSE(platform::dos_find_next(search, info));
  // The same search object is used again; a first call without a match must also leave it ended.
  EXPECT_FALSE(platform::dos_find_first("*.HDR", search, info));
  EXPECT_FALSE(platform::dos_find_next(search, info));
}
