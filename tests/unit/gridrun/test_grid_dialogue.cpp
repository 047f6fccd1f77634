/*
 * Drives a text-mode dialogue that lays out a latitude and longitude grid, feeding it scripted
 * keys and comparing both the resulting numbers and the exact text on stdout. Parameters start
 * from a map frame and a picked pixel spacing, lay_grid_lines turns them into line counts and a
 * spread spacing, the summary prints them, and up to eight questions may change them before the
 * layout runs again. Tests of single steps start from round_grid or first_parameters, while
 * run_grid_dialogue is tested as the whole loop. Keys must be scripted before the call that reads
 * them, and StdoutCapture holds stdout until text() is called. Cases in which the program exits,
 * or in which stdout's buffering matters, run in a child process.
 */
#include <gtest/gtest.h>
#include <stdio_ext.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gridrun/console_answers.h"
#include "gridrun/grid_dialogue.h"
#include "gridrun/gridder_launch.h"
#include "platform/backend.h"
#include "tests/support/run_child.h"
#include "tests/unit/gridrun/gridrun_fixture.h"

namespace {

// Text mode, keys from the script.
void start_text(const std::string& script) {
  // The idle line is appended directly, so a script has to end with a newline or its last command
  // would run into it.
  platform::use_headless(script + "idle 10\n");
  kit::set_mode(3);
}

// With the known frame, 8 pixels give 8 * 0.025 = 0.2 degrees of latitude and 8 * 0.05 = 0.4 of
// longitude, before any layout.
GridParameters first_parameters() {
  return start_parameters(known_frame(), GridSpacing{8, 8});
}

// A grid with round numbers: 5..0 by 10..20 degrees, 11 by 21 lines.
GridParameters round_grid(double del_lat, double del_lon) {
  GridParameters p;
  p.ul_lat = 5;
  p.lr_lat = 0;
  p.ul_lon = 10;
  p.lr_lon = 20;
  p.num_lat = 11;
  p.num_lon = 21;
  // The spacing is stored as given and need not agree with the counts. Only 0.5 fits both: 5 / 10
  // and 10 / 20. Tests that pass something else rely on the functions under test to use the
  // spacing, the counts or both as they stand.
  p.del_lat = del_lat;
  p.del_lon = del_lon;
  return p;
}

TEST(GridParameters, StartFromTheFrameCornersAndThePickedSpacing) {
  // The two pixel steps differ so that swapped axes would show: the first member, 8, goes with
  // longitude and the second, 12, with latitude. The frame's latitude slope is negative, yet the
  // spacing comes out positive.
  const GridParameters p = start_parameters(known_frame(), GridSpacing{8, 12});
  EXPECT_EQ(p.ul_lat, 5);
  EXPECT_EQ(p.ul_lon, 0);
  EXPECT_EQ(p.lr_lat, 0);
  EXPECT_EQ(p.lr_lon, 10);
  EXPECT_EQ(p.del_lat, static_cast<double>(12 * 0.025f));  // products in float
  EXPECT_EQ(p.del_lon, static_cast<double>(8 * 0.05f));
  EXPECT_FLOAT_EQ(p.flexibility, 0.3f);
}

// The lower right limit is pushed out by a thousandth of a spacing before counting. The float
// product for 0.2 is slightly above 0.2, so 25 steps overshoot 5 degrees by about 7e-8 and the
// last line would be lost without the margin. With it, 5.0002 / 0.2 holds 25 steps, hence 26
// lines.
TEST(LayGridLines, CountsWithTheMarginAndSpreadsOverTheSpan) {
  GridParameters p = first_parameters();
  // Kept from before the call, because lay_grid_lines overwrites the spacing and the margin is
  // measured in the old one.
  const double del_lat = p.del_lat, del_lon = p.del_lon;
  const LastLines last = lay_grid_lines(p);
  EXPECT_EQ(p.lr_lat, 0 - 0.001 * del_lat);
  EXPECT_EQ(p.lr_lon, 10 + 0.001 * del_lon);
  // 5 / 0.2 and 10 / 0.4 steps fit, both ends included.
  EXPECT_EQ(p.num_lat, 26);
  EXPECT_EQ(p.num_lon, 26);
  // The spacing is stretched so that 25 steps reach the widened limit exactly: 5.0002 / 25 =
  // 0.200008.
  EXPECT_EQ(p.del_lat, (p.ul_lat - p.lr_lat) / 25);
  EXPECT_EQ(p.del_lon, (p.lr_lon - p.ul_lon) / 25);
  // The returned last lines are counted with the spacing from before the spread, so they fall at
  // about 0 and 10 and not on the widened limits -0.0002 and 10.0004.
  EXPECT_NEAR(last.lat, 0, 1e-6);
  EXPECT_NEAR(last.lon, 10, 1e-6);

  // A second pass widens the limit again and keeps the count.
  const double lr_lat = p.lr_lat;
  const double spread = p.del_lat;
  lay_grid_lines(p);
  EXPECT_EQ(p.lr_lat, lr_lat - 0.001 * spread);
  EXPECT_EQ(p.num_lat, 26);
}

// Extreme spacings must still give counts that fit a signed 16-bit number and leave at least one
// step to divide the span by. A spacing of 7 over a span of 5 fits one line, which is raised to 2,
// so the spacing becomes the whole widened span.
TEST(LayGridLines, CountsStayWithinSixteenBitsAndAtLeastTwo) {
  struct Case {
    double del_lat, del_lon;
    int num_lat, num_lon;
  } cases[] = {
      {0, 0.5, 32767, 21},         // a zero spacing would count for ever
      {1e-9, 1e-9, 32767, 32767},  // as would one too fine for 16 bits
      {7, 0.5, 2, 21},             // wider than the span: one line fits, two take its ends
      {0.5, 30, 11, 2},
  };
  for (const Case& c : cases) {
    GridParameters p = round_grid(c.del_lat, c.del_lon);
    const LastLines last = lay_grid_lines(p);
    EXPECT_EQ(p.num_lat, c.num_lat) << c.del_lat;
    EXPECT_EQ(p.num_lon, c.num_lon) << c.del_lon;
    // With 32767 lines the divisor is 32766, so even a spacing given as zero comes back as a small
    // positive one.
    EXPECT_EQ(p.del_lat, (p.ul_lat - p.lr_lat) / (p.num_lat - 1));
    EXPECT_EQ(p.del_lon, (p.lr_lon - p.ul_lon) / (p.num_lon - 1));
    // When the count was raised to two, the second line lies on the widened limit itself, unlike
    // the usual last line counted in old steps.
    if (c.num_lat == 2) {
      EXPECT_EQ(last.lat, p.lr_lat);
    }
    if (c.num_lon == 2) {
      EXPECT_EQ(last.lon, p.lr_lon);
    }
  }
}

// The Lower Right figures are the last lines, not the limits: 5 minus 25 float steps is about
// -7e-8, which prints as -0.000000, where the limit would print as -0.000200. The spacing is the
// spread one, 1 / 0.200008 = 4.9998 points per degree.
TEST(GridSummary, ExactTextOfTheFirstPass) {
  GridParameters p = first_parameters();
  StdoutCapture out;
  print_grid_summary(p, lay_grid_lines(p));
  EXPECT_EQ(out.text(),
            "Upper Left\n"
            "   lat =   5.000000  lon =    0.000000\n"
            "Lower Right\n"
            "   lat =  -0.000000  lon =   10.000000\n"
            "Del Lat = 4.999800 points/deg Del Lon = 2.499900 points/deg\n"
            "Num Lat =26  Num Lon = 26\n");
}

// The summary uses one unit for both spacings and changes to deg/point as soon as either reaches
// one degree. Questions 7 and 8 choose a unit for their own spacing, and they differ at exactly
// 1.0.
TEST(GridSummary, UnitsSwitchAtOneDegree) {
  struct Case {
    double del_lat, del_lon;
    const char* summary;  // the spacing line
    const char* q7;       // first line of question 7
    const char* q8;
  } cases[] = {
      {0.25, 0.5, "Del Lat = 4.000000 points/deg Del Lon = 2.000000 points/deg\n",
       "DELTA lat = 4.000000 points/deg\n", "DELTA lon = 2.000000 points/deg\n"},
      // At exactly one degree the summary and question 8 say deg/point, question 7 not.
      {1.0, 0.5, "Del Lat = 1.000000 deg/point Del Lon = 0.500000 deg/point\n",
       "DELTA lat = 1.000000 points/deg\n", "DELTA lon = 2.000000 points/deg\n"},
      {0.5, 1.0, "Del Lat = 0.500000 deg/point Del Lon = 1.000000 deg/point\n",
       "DELTA lat = 2.000000 points/deg\n", "DELTA lon = 1.000000 deg/point\n"},
      {2.5, 3.0, "Del Lat = 2.500000 deg/point Del Lon = 3.000000 deg/point\n",
       "DELTA lat = 2.500000 deg/point\n", "DELTA lon = 3.000000 deg/point\n"},
  };
  for (const Case& c : cases) {
    GridParameters p = round_grid(c.del_lat, c.del_lon);
    start_text("type nnnnnnnn\n");
    StdoutCapture out;
    // The last lines are passed in by hand because a layout would spread the spacing, for example
    // 0.25 to 0.25005, and the round figures would be gone.
    print_grid_summary(p, LastLines{0, 20});
    ask_grid_changes(p);
    const std::string text = out.text();
    EXPECT_NE(text.find(c.summary), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(c.q7) + "Change it?  (y or n)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(c.q8) + "Change it?  (y or n)\n"), std::string::npos) << text;
  }
}

// The corner questions show the stored limits with their margin, -0.000200 and 10.000400, where
// the summary shows the last lines. Each n is taken as a single key without Enter.
TEST(GridQuestions, AllEightInOrderWithTheStoredValues) {
  GridParameters p = first_parameters();
  const LastLines last = lay_grid_lines(p);
  (void)last;
  start_text("type nnnnnnnn\n");
  StdoutCapture out;
  ask_grid_changes(p);
  EXPECT_EQ(out.text(),
            "Num Lat = 26\nChange it?  (y or n)\n"
            "Num Lon = 26\nChange it?  (y or n)\n"
            "UPPER LEFT lat = 5.000000\nChange it?  (y or n)\n"
            "UPPER LEFT lon = 0.000000\nChange it?  (y or n)\n"
            "LOWER RIGHT lat = -0.000200\nChange it?  (y or n)\n"
            "LOWER RIGHT lon = 10.000400\nChange it?  (y or n)\n"
            "DELTA lat = 4.999800 points/deg\nChange it?  (y or n)\n"
            "DELTA lon = 2.499900 points/deg\nChange it?  (y or n)\n");
}

TEST(GridQuestions, EachAnswerUpdatesItsDependentValue) {
  struct Case {
    const char* keys;  // the eight answers with typed values
    double ul_lat, ul_lon, lr_lat, lr_lon, del_lat, del_lon;
    int num_lat, num_lon;
  } cases[] = {
      {"key y\ntype 6\nkey Enter\ntype nnnnnnn\n", 5, 10, 0, 20, 1.0, 0.5, 6, 21},
      {"type ny\ntype 41\nkey Enter\ntype nnnnnn\n", 5, 10, 0, 20, 0.5, 0.25, 11, 41},
      {"type nny\ntype 7.5\nkey Enter\ntype nnnnn\n", 7.5, 10, 0, 20, 0.75, 0.5, 11, 21},
      {"type nnny\ntype 12\nkey Enter\ntype nnnn\n", 5, 12, 0, 20, 0.5, 0.4, 11, 21},
      {"type nnnny\ntype -5\nkey Enter\ntype nnn\n", 5, 10, -5, 20, 1.0, 0.5, 11, 21},
      {"type nnnnny\ntype 30\nkey Enter\ntype nn\n", 5, 10, 0, 30, 0.5, 1.0, 11, 21},
      // Points per degree in, degrees stored; the far corner follows.
      {"type nnnnnny\ntype 8\nkey Enter\nkey n\n", 5, 10, 3.75, 20, 0.125, 0.5, 11, 21},
      {"type nnnnnnny\ntype 0.25\nkey Enter\n", 5, 10, 0, 90, 0.5, 4.0, 11, 21},
  };
  for (const Case& c : cases) {
    GridParameters p = round_grid(0.5, 0.5);
    start_text(c.keys);
    StdoutCapture out;
    ask_grid_changes(p);
    EXPECT_EQ(p.ul_lat, c.ul_lat) << c.keys;
    EXPECT_EQ(p.ul_lon, c.ul_lon) << c.keys;
    EXPECT_EQ(p.lr_lat, c.lr_lat) << c.keys;
    EXPECT_EQ(p.lr_lon, c.lr_lon) << c.keys;
    // The spacings are quotients such as 8 / 20 that binary cannot hold exactly, so they are
    // compared to within a few units in the last place; the corners here are exact.
    EXPECT_DOUBLE_EQ(p.del_lat, c.del_lat) << c.keys;
    EXPECT_DOUBLE_EQ(p.del_lon, c.del_lon) << c.keys;
    EXPECT_EQ(p.num_lat, c.num_lat) << c.keys;
    EXPECT_EQ(p.num_lon, c.num_lon) << c.keys;
  }
}

// A refusal prints its reason and repeats the same prompt, without going back to the y or n. The
// corner limits are strict: an upper left lon of 20 is refused because it equals the lower right
// one. The words nan and inf count as no number, while 1e999 is a number out of range. 1e-320 can
// be read, but its reciprocal exceeds the largest double.
TEST(GridQuestions, RefusedAnswersAreAskedAgain) {
  struct Case {
    const char* keys;
    const char* transcript;  // from the first prompt on
  } cases[] = {
      {"key y\ntype 1\nkey Enter\ntype 40000\nkey Enter\ntype abc\nkey Enter\nkey Enter\ntype 12x\n"
       "key Enter\ntype -3\nkey Enter\ntype 11\nkey Enter\ntype nnnnnnn\n",
       "Give number of lat lines\n1\nAt least 2 lines are needed -- give it again\n"
       "Give number of lat lines\n40000\nAt most 32767 lines are allowed -- give it again\n"
       "Give number of lat lines\nabc\nThat is not a number -- give it again\n"
       "Give number of lat lines\n\nThat is not a number -- give it again\n"
       "Give number of lat lines\n12x\nThat is not a number -- give it again\n"
       "Give number of lat lines\n-3\nAt least 2 lines are needed -- give it again\n"
       "Give number of lat lines\n11\n"},
      {"type nny\ntype -1\nkey Enter\ntype 1e999\nkey Enter\ntype 6\nkey Enter\ntype nnnnn\n",
       "Give UPPER LEFT lat\n-1\n"
       "UPPER LEFT lat must be more than LOWER RIGHT lat -- give it again\n"
       "Give UPPER LEFT lat\n1e999\nThat value is out of range -- give it again\n"
       "Give UPPER LEFT lat\n6\n"},
      {"type nnny\ntype 20\nkey Enter\ntype 19\nkey Enter\ntype nnnn\n",
       "Give UPPER LEFT lon\n20\n"
       "UPPER LEFT lon must be less than LOWER RIGHT lon -- give it again\n"
       "Give UPPER LEFT lon\n19\n"},
      {"type nnnny\ntype 5\nkey Enter\ntype 4\nkey Enter\ntype nnn\n",
       "Give LOWER RIGHT lat\n5\n"
       "LOWER RIGHT lat must be less than UPPER LEFT lat -- give it again\n"
       "Give LOWER RIGHT lat\n4\n"},
      {"type nnnnny\ntype 9\nkey Enter\ntype 11\nkey Enter\ntype nn\n",
       "Give LOWER RIGHT lon\n9\n"
       "LOWER RIGHT lon must be more than UPPER LEFT lon -- give it again\n"
       "Give LOWER RIGHT lon\n11\n"},
      {"type nnnnnny\ntype 0\nkey Enter\ntype -4\nkey Enter\ntype nan\nkey Enter\ntype 4\n"
       "key Enter\nkey n\n",
       "Give DELTA lat (points/deg)\n0\nThe spacing must be more than 0 -- give it again\n"
       "Give DELTA lat (points/deg)\n-4\nThe spacing must be more than 0 -- give it again\n"
       "Give DELTA lat (points/deg)\nnan\nThat is not a number -- give it again\n"
       "Give DELTA lat (points/deg)\n4\n"},
      // Its reciprocal is no longer a finite number of degrees.
      {"type nnnnnnny\ntype 1e-320\nkey Enter\ntype inf\nkey Enter\ntype 2\nkey Enter\n",
       "Give DELTA lon (points/deg)\n1e-320\nThat value is out of range -- give it again\n"
       "Give DELTA lon (points/deg)\ninf\nThat is not a number -- give it again\n"
       "Give DELTA lon (points/deg)\n2\n"},
  };
  for (const Case& c : cases) {
    GridParameters p = round_grid(0.5, 0.5);
    start_text(c.keys);
    StdoutCapture out;
    ask_grid_changes(p);
    const std::string text = out.text();
    // The capital letter matters: the refusals say "give it again" in lower case, so this finds
    // the first prompt and rfind below finds the last.
    const std::size_t from = text.find("Give");
    ASSERT_NE(from, std::string::npos) << text;
    // Steps past the last prompt's own line, so that the next newline found is the one ending the
    // accepted answer. Questions after it are left out of the comparison.
    const std::size_t to = text.find("\n", text.rfind("Give")) + 1;
    const std::size_t end = text.find("\n", to) + 1;  // the accepted value's echo
    EXPECT_EQ(text.substr(from, end - from), c.transcript) << c.keys;
  }
}

// 400 digits kept as 255 would read as 1.1e254; a word with spaces after it as the word.
TEST(ConsoleAnswers, AnOverLongLineIsRefusedNotCut) {
  // The echo stops at 255 characters, but the whole line up to Enter is used up: the other 145
  // digits must not turn into the answer to the repeated prompt.
  const std::string digits(400, '1');
  start_text("type " + digits + "\nkey Enter\ntype 7\nkey Enter\n");
  StdoutCapture numbers;
  // The check passed in returns nullptr, which raises no objection, so a refusal here can come
  // only from reading the line.
  EXPECT_EQ(ask_real("Give UPPER LEFT lat\n", [](double) { return nullptr; }), 7);
  EXPECT_EQ(numbers.text(), "Give UPPER LEFT lat\n" + digits.substr(0, 255) +
                                "\nThat line is too long -- give it again\n"
                                "Give UPPER LEFT lat\n7\n");

  // Cut at 255 characters this would be "out" and 252 spaces, with the x beyond the cut lost
  // unnoticed. The refusal has to rest on the length typed, not on the word found.
  start_text("type out" + std::string(300, ' ') + "x\nkey Enter\ntype kept\nkey Enter\n");
  StdoutCapture words;
  EXPECT_EQ(ask_word("Give name\n", 99), "kept");
  EXPECT_EQ(words.text(), "Give name\nout" + std::string(252, ' ') +
                              "\nThat line is too long -- give it again\nGive name\nkept\n");
}

// A spacing of 2 is above one degree, so question 7 works in deg/point and the accepted 3 is
// stored as it is, without a reciprocal. The far corner then follows from the kept count of 11: 5
// - 10 * 3 = -25.
TEST(GridQuestions, RefusedDeltaInDegreesKeepsTheOldValue) {
  GridParameters p = round_grid(2, 2);
  start_text("type nnnnnny\ntype 0\nkey Enter\ntype 3\nkey Enter\nkey n\n");
  StdoutCapture out;
  ask_grid_changes(p);
  EXPECT_NE(out.text().find("Give DELTA lat (deg/point)\n0\n"
                            "The spacing must be more than 0 -- give it again\n"
                            "Give DELTA lat (deg/point)\n3\n"),
            std::string::npos);
  EXPECT_EQ(p.del_lat, 3);
  EXPECT_EQ(p.lr_lat, 5 - 10 * 3);
}

TEST(GridDialogue, ChangingNumLatToElevenGivesElevenLinesOverTheSpan) {
  GridParameters p = first_parameters();
  // The first y opens the questions, the second answers question 1 and 11 is its value; seven n
  // pass the other questions and the last n accepts the second summary.
  start_text("key y\ntype y11\nkey Enter\ntype nnnnnnn\nkey n\n");
  StdoutCapture out;
  run_grid_dialogue(p);
  EXPECT_EQ(p.num_lat, 11);
  EXPECT_EQ(p.num_lon, 26);
  EXPECT_EQ(p.del_lat, (p.ul_lat - p.lr_lat) / 10);
  // The span grew by the second pass's margin.
  const double first_limit = 0 - 0.001 * static_cast<double>(0.2f);
  // The first pass leaves the limit at -0.0002, and the answer 11 makes the spacing 5.0002 / 10 =
  // 0.50002. The second pass moves the limit by a thousandth of that, to about -0.0007, so the
  // final spacing is 5.0007 / 10 = 0.50007, printed as 1.999720 points/deg.
  EXPECT_EQ(p.lr_lat, first_limit - 0.001 * ((5 - first_limit) / 10));
  const std::string text = out.text();
  // The search starts at 1 because the first summary opens the output at position 0.
  const std::size_t second = text.find("Upper Left", 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.substr(second),
            "Upper Left\n"
            "   lat =   5.000000  lon =    0.000000\n"
            "Lower Right\n"
            "   lat =  -0.000200  lon =   10.000400\n"
            "Del Lat = 1.999720 points/deg Del Lon = 2.499800 points/deg\n"
            "Num Lat =11  Num Lon = 26\n"
            "\nDo you want to change them?  (y or n)\n\n");
}

// Each case spoils one aspect of a sound grid. NaN compares false with everything, so a plain "not
// more than 0 is bad" written as <= 0 would let it through, and infinity is more than 0 yet
// refused. The pole rule looks at the lines, not at the limit: with lr_lat at -91, a start of
// -85.0004 puts the last line at -90.0004, inside the allowance of 0.001 * 0.5 = 0.0005, while
// -85.01 puts it at -90.01.
TEST(GridFault, OnlyAGridThatGridderCanTakePasses) {
  struct Case {
    void (*damage)(GridParameters&);
    const char* fault;  // nullptr: sound
  } cases[] = {
      {[](GridParameters&) {}, nullptr},
      {[](GridParameters& p) { p.ul_lat = 90; }, nullptr},
      {[](GridParameters& p) { p.del_lat = 0; }, "DELTA lat and DELTA lon must be more than 0"},
      {[](GridParameters& p) { p.del_lon = -358; }, "DELTA lat and DELTA lon must be more than 0"},
      {[](GridParameters& p) { p.del_lon = INFINITY; },
       "DELTA lat and DELTA lon must be more than 0"},
      {[](GridParameters& p) { p.del_lat = NAN; }, "DELTA lat and DELTA lon must be more than 0"},
      {[](GridParameters& p) { p.num_lat = 1; }, "Num Lat and Num Lon must be 2 to 32767"},
      {[](GridParameters& p) { p.num_lon = -32768; }, "Num Lat and Num Lon must be 2 to 32767"},
      {[](GridParameters& p) { p.lr_lat = p.ul_lat; },
       "UPPER LEFT must lie above and left of LOWER RIGHT"},
      {[](GridParameters& p) { p.ul_lon = 179, p.lr_lon = -179; },
       "UPPER LEFT must lie above and left of LOWER RIGHT"},
      {[](GridParameters& p) { p.ul_lat = 90.5; }, "every lat line must lie within -90 and 90"},
      // 11 lines 0.5 apart: the last one lies at ul_lat - 5, which may be the layout's
      // thousandth of a spacing beyond the pole.
      {[](GridParameters& p) { p.ul_lat = -85, p.lr_lat = -91; }, nullptr},
      {[](GridParameters& p) { p.ul_lat = -85.0004, p.lr_lat = -91; }, nullptr},
      {[](GridParameters& p) { p.ul_lat = -85.01, p.lr_lat = -91; },
       "every lat line must lie within -90 and 90"},
  };
  for (const Case& c : cases) {
    GridParameters p = round_grid(0.5, 0.5);
    c.damage(p);
    // EXPECT_STREQ takes null pointers and matches nullptr only with nullptr, so sound and faulty
    // cases share one comparison.
    const char* fault = grid_fault(p);
    EXPECT_STREQ(fault, c.fault) << p.ul_lat << " " << p.ul_lon << " " << p.del_lat << " "
                                 << p.del_lon << " " << p.num_lat << " " << p.num_lon;
  }
}

// Grids from hostile datasets: the dialogue says why, asks the questions at once, and
// ends only once the answers have mended the grid.
TEST(GridDialogue, AGridGridderCannotTakeIsAskedAgainUntilMended) {
  // The initialisers run upper left lat and lon, lower right lat and lon, then the two spacings.
  // The zero-area grid also has zero spacings, but the corner fault is the one reported; its new
  // corners give both axes a span, and the spacings follow from it. Across 180 degrees, -179 is
  // answered as 181, the same meridian east of 179.
  struct Case {
    const char* name;
    GridParameters p;
    const char* keys;  // the eight answers, then no at the summary of the mended grid
    const char* fault;
  } cases[] = {
      {"zero area",
       {45, 10, 45, 10, 0, 0},
       "type nny\ntype 46\nkey Enter\ntype nny\ntype 11\nkey Enter\ntype nnn\n",
       "UPPER LEFT must lie above and left of LOWER RIGHT"},
      {"across 180 degrees",
       {46, 179, 44, -179, 0.2, 0.2},
       "type nnnnny\ntype 181\nkey Enter\ntype nnn\n",
       "UPPER LEFT must lie above and left of LOWER RIGHT"},
      {"beyond the pole",
       {95, 10, 80, 20, 0.5, 0.5},
       "type nny\ntype 90\nkey Enter\ntype nnnnnn\n",
       "every lat line must lie within -90 and 90"},
  };
  for (const Case& c : cases) {
    GridParameters p = c.p;
    start_text(c.keys);
    StdoutCapture out;
    run_grid_dialogue(p);
    const std::string text = out.text();
    // Num Lat = comes straight after the message, so a faulty grid goes to the questions without
    // first asking whether to change anything.
    const std::string said =
        std::string("\nThis grid cannot go to gridder: ") + c.fault + " -- change it\n\nNum Lat = ";
    EXPECT_NE(text.find(said), std::string::npos) << c.name << "\n" << text;
    EXPECT_TRUE(text.ends_with("\nDo you want to change them?  (y or n)\n\n")) << c.name;
    // The first and last finds agree only if the question was put once, for the mended grid.
    EXPECT_EQ(text.find("Do you want to change them?"), text.rfind("Do you want")) << c.name;
    EXPECT_EQ(grid_fault(p), nullptr) << c.name;
  }
}

TEST(GridDialogue, CornersThatAreNoNumbersEndTheProgram) {
  for (double bad : {-INFINITY, INFINITY, NAN}) {
    // The dialogue ends the process here, which would take the test runner with it, so it runs in
    // a child and is judged by exit status and output. The message must come before any summary.
    const ChildResult r = run_child([bad] {
      GridParameters p = round_grid(0.5, 0.5);
      p.ul_lon = bad;
      start_text("type nnnnnnnnn\n");
      run_grid_dialogue(p);
    });
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_TRUE(r.out.starts_with("The dataset's extent gives no grid: lat = 0.000000 .. 5.000000"))
        << r.out;
    EXPECT_EQ(r.out.find("Upper Left"), std::string::npos) << r.out;
  }
}

TEST(GridDialogue, OnlyLowerCaseYAsksTheQuestions) {
  for (const char* key : {"key n\n", "key Y\n", "key Enter\n", "key F1\n", "key Esc\n"}) {
    GridParameters p = first_parameters();
    start_text(key);
    StdoutCapture out;
    run_grid_dialogue(p);
    const std::string text = out.text();
    // The space after the equals sign tells question 1 from the summary, which prints "Num Lat
    // =26".
    EXPECT_EQ(text.find("Num Lat = "), std::string::npos) << key;
    EXPECT_TRUE(text.ends_with("\nDo you want to change them?  (y or n)\n\n")) << key;
  }
}

// A function or arrow key must be used up whole as one "no". If part of it stayed behind, it would
// answer the next question and the y after F1 would no longer give true.
TEST(AnswerYes, AnExtendedKeyAnswersOneQuestion) {
  start_text("key F1\nkey y\nkey Up\nkey Y\nkey y\n");
  EXPECT_FALSE(answer_yes());
  EXPECT_TRUE(answer_yes());
  EXPECT_FALSE(answer_yes());
  EXPECT_FALSE(answer_yes());
  EXPECT_TRUE(answer_yes());
}

// The headless machine, noting at every wait for a key how many bytes of stdout were
// still held in the stream's buffer.
class PendingAtWait final : public platform::Backend {
 public:
  // Takes ownership of the wrapped backend but only refers to the caller's vector, which therefore
  // has to outlive the waits.
  PendingAtWait(std::unique_ptr<platform::Backend> inner, std::vector<std::size_t>& pending)
      : inner_(std::move(inner)), pending_(pending) {}
  bool has_mouse() override { return inner_->has_mouse(); }
  int adapter_start() override { return inner_->adapter_start(); }
  bool mode_available(int mode) override { return inner_->mode_available(mode); }
  void mode_changed() override { inner_->mode_changed(); }
  void input_step(bool blocking) override {
    // Measured before the step is passed on, since text flushed during or after the wait would
    // come too late for the user. Non-blocking steps are not counted, because output may rightly
    // still be held then.
    if (blocking) pending_.push_back(__fpending(stdout));
    inner_->input_step(blocking);
  }
  void pointer_placed() override { inner_->pointer_placed(); }
  void restore() override { inner_->restore(); }
  void console_echo(std::string_view text) override { inner_->console_echo(text); }

 private:
  std::unique_ptr<platform::Backend> inner_;
  std::vector<std::size_t>& pending_;
};

// On a pipe stdout is buffered whole; the question must be out before the wait.
TEST(AnswerYes, TheQuestionIsWrittenOutBeforeTheKeyWait) {
  const ChildResult r = run_child([] {
    // Has to precede any output on the stream. The 64 KiB buffer is far larger than the dialogue's
    // text, so nothing leaves it by filling up and an empty buffer at a wait means an explicit
    // flush.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    std::vector<std::size_t> pending;
    std::string error;
    // One n refuses to change the grid and the other refuses to change the flexibility, which
    // gives the two waits expected at the end.
    auto headless = platform::make_headless_backend("idle 1\nkey n\nidle 1\nkey n\n", error);
    // The setup of start_text is done by hand here so that the noting backend can be put round the
    // headless one before the machine is reset.
    platform::set_backend(std::make_unique<PendingAtWait>(std::move(headless), pending));
    platform::reset_machine();
    kit::set_mode(3);
    GridParameters p = first_parameters();
    run_grid_dialogue(p);
    ask_flexibility(p);
    // Printed after both questions, so this line cannot add to the counts it reports.
    std::printf("held at the waits:");
    for (std::size_t n : pending) std::printf(" %zu", n);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Do you want to change them?  (y or n)\n\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Do you want to change it?  (y or n)\n\nheld at the waits: 0 0"))
      << r.out;
}

}  // namespace
