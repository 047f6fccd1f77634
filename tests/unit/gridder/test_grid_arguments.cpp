/*
 * Feeds argument vectors to parse_arguments and checks which of its three outcomes comes back: a
 * grid request, a usage error or a request for information. Most vectors start from one valid
 * list, with a single argument replaced or added, so the outcome can be put down to that argument.
 * The error cases compare whole messages, so any change of wording in the parser has to be made
 * here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "gridder/grid_arguments.h"

namespace {

// Process's own vector for a small grid.
const std::vector<std::string> GOOD{"gridder", "SITE", "OUT", "46", "10",
                                    "0.25",    "0.5",  "9",   "5",  "0.300000"};

// The pointers refer to the strings in args, so they hold only while that vector lives. No null
// pointer follows the last argument, so the parser has to go by the count.
ParsedArguments parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parse_arguments(static_cast<int>(argv.size()), argv.data());
}

// GOOD with one argument replaced, or added after the last.
std::vector<std::string> with(std::size_t index, const std::string& value) {
  std::vector<std::string> a = GOOD;
  // Only an index past the end makes the list longer: index 10 turns the ten entries into eleven,
  // which is ten arguments after the program name.
  a.resize(std::max(a.size(), index + 1));
  a[index] = value;
  return a;
}

TEST(GridArguments, ProcessVectorGivesTheGrid) {
  const ParsedArguments p = parse(GOOD);
  ASSERT_TRUE(std::holds_alternative<GridRequest>(p));
  const GridRequest& r = std::get<GridRequest>(p);
  EXPECT_EQ(r.base, "SITE");
  EXPECT_EQ(r.output, "OUT");
  EXPECT_EQ(r.grid.ul_lat, 46.0);
  EXPECT_EQ(r.grid.ul_lon, 10.0);
  EXPECT_EQ(r.grid.del_lat, 0.25);
  EXPECT_EQ(r.grid.del_lon, 0.5);
  EXPECT_EQ(r.grid.num_lat, 9);
  EXPECT_EQ(r.grid.num_lon, 5);
  EXPECT_EQ(r.flex, 0.3f);
  // node (i, j) at UL_LAT - i DEL_LAT, UL_LON + j DEL_LON
  EXPECT_EQ(r.grid.lat_line(8), 44.0f);
  // The last of the 5 lines: 10 + 4 x 0.5 = 12.
  EXPECT_EQ(r.grid.lon_line(4), 12.0f);
}

// Lower case "null" as an extra argument is counted like any other word, and "NULL" in the place
// of FLEX is read as its value. The words nan and inf are refused as numbers. The final case takes
// its figure from 46 - 999 x 0.25 = -203.75.
TEST(GridArguments, EveryBadArgumentSaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"gridder"}, "expected 9 arguments after the program name, got 0"},
      {{GOOD.begin(), GOOD.end() - 1}, "expected 9 arguments after the program name, got 8"},
      {with(10, "null"), "expected 9 arguments after the program name, got 10"},
      {with(9, "NULL"), "FLEX must be a number, not 'NULL'"},
      {with(1, ""), "BASE must not be empty"},
      {with(2, ""), "OUTPUT must not be empty"},
      {with(3, "north"), "UL_LAT must be a number, not 'north'"},
      {with(4, "10x"), "UL_LON must be a number, not '10x'"},
      {with(5, "nan"), "DEL_LAT must be a number, not 'nan'"},
      {with(6, ""), "DEL_LON must be a number, not ''"},
      {with(9, "inf"), "FLEX must be a number, not 'inf'"},
      {with(5, "0"), "DEL_LAT must be above 0, not '0'"},
      {with(6, "-0.5"), "DEL_LON must be above 0, not '-0.5'"},
      {with(7, "1"), "NUM_LAT must be a whole number from 2 to 32767, not '1'"},
      {with(7, "32768"), "NUM_LAT must be a whole number from 2 to 32767, not '32768'"},
      {with(8, "4.5"), "NUM_LON must be a whole number from 2 to 32767, not '4.5'"},
      {with(8, "99999999999"), "NUM_LON must be a whole number from 2 to 32767, not '99999999999'"},
      {with(3, "90.5"), "UL_LAT must be within -90 to 90, not '90.5'"},
      {with(7, "1000"),
       "the last latitude line, UL_LAT - (NUM_LAT - 1) x DEL_LAT = -203.750000, "
       "lies beyond -90"},
  };
  for (const Case& c : cases) {
    const ParsedArguments p = parse(c.args);
    // Stops before std::get, which would throw on the wrong alternative and hide which case
    // failed.
    ASSERT_TRUE(std::holds_alternative<UsageError>(p)) << c.message;
    EXPECT_EQ(std::get<UsageError>(p).message, c.message);
  }
}

// The line Process prints, pasted into a shell, ends with the word NULL.
TEST(GridArguments, PrintedVectorWithItsNullGivesTheSameGrid) {
  const ParsedArguments p = parse(with(10, "NULL"));
  ASSERT_TRUE(std::holds_alternative<GridRequest>(p));
  const GridRequest& r = std::get<GridRequest>(p);
  EXPECT_EQ(r.base, "SITE");
  EXPECT_EQ(r.grid.num_lon, 5);
  EXPECT_EQ(r.flex, 0.3f);
  // One closing NULL is tolerated, but not two: the message then counts both, 9 + 2 = 11.
  std::vector<std::string> twice = with(10, "NULL");
  twice.push_back("NULL");
  EXPECT_EQ(std::get<UsageError>(parse(twice)).message,
            "expected 9 arguments after the program name, got 11");
}

// Process sends FLEX as typed: outside 0..1 it is taken at the nearer end, and kept as
// given for the summary.
TEST(GridArguments, FlexOutsideItsRangeIsClampedAndKept) {
  // 1e300 fits a double but not a float, so the clamp has to cope with a value that the float
  // result could not carry.
  const struct {
    const char* given;
    float flex;
    const char* asked;
  } cases[] = {{"1.5", 1.0f, "1.5"}, {"-0.1", 0.0f, "-0.1"}, {"1e300", 1.0f, "1e300"},
               {"0.999", 0.999f, ""}, {"0", 0.0f, ""}, {"1", 1.0f, ""}};
  for (const auto& c : cases) {
    const ParsedArguments p = parse(with(9, c.given));
    ASSERT_TRUE(std::holds_alternative<GridRequest>(p)) << c.given;
    EXPECT_EQ(std::get<GridRequest>(p).flex, c.flex) << c.given;
    EXPECT_EQ(std::get<GridRequest>(p).flex_asked, c.asked) << c.given;
  }
}

// Neither vector would parse as a grid: the first has too few arguments, and the second has a word
// where UL_LON expects a number. The options therefore have to be recognised before the count and
// the values are judged.
TEST(GridArguments, HelpAndVersionWinAnywhere) {
  EXPECT_EQ(std::get<InfoRequest>(parse({"gridder", "--help"})), InfoRequest::help);
  EXPECT_EQ(std::get<InfoRequest>(parse(with(4, "--version"))), InfoRequest::version);
}

// The bounds themselves are allowed: -89 - 2 x 0.5 lands on -90, 32767 is the largest line count,
// and FLEX is tried at both 0 and 1. These steps are exact in binary, so rounding cannot push the
// last line past the pole.
TEST(GridArguments, LimitsAreAccepted) {
  std::vector<std::string> a = GOOD;
  a[3] = "-89";
  a[5] = "0.5";
  a[7] = "3";  // the last line at -90 exactly
  a[8] = "32767";
  a[9] = "0";
  EXPECT_TRUE(std::holds_alternative<GridRequest>(parse(a)));
  a[9] = "1";
  EXPECT_TRUE(std::holds_alternative<GridRequest>(parse(a)));
}

}  // namespace
