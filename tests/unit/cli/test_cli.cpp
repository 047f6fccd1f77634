/*
 * Tests the command-line layer from its small parts up: number checks, progress callbacks, then a
 * table of options parsed into operands, a usage error or an information request. The table tests
 * share a fixture whose callbacks write into its own fields, so a result shows both in the
 * returned variant and in those fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "cli/progress.h"
#include "cli/validators.h"

namespace {

TEST(Validators, NumbersAreWholeWordsAndFinite) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1", true, 1},      {"-2.5", true, -2.5}, {"+0.25", true, 0.25}, {"1e3", true, 1000},
      {"", false, 0},      {"+", false, 0},      {"+-1", false, 0},     {" 1", false, 0},
      {"1 ", false, 0},    {"1x", false, 0},     {"inf", false, 0},     {"nan", false, 0},
      {"1e999", false, 0}, {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    // Starts from a value that no accepted case expects, so a parser that returned true without
    // storing a number would be noticed.
    double v = -7;
    EXPECT_EQ(cli::finite_number(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int n = 0;
  EXPECT_TRUE(cli::whole_number("2", 2, 32767, n));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(cli::whole_number("+32767", 2, 32767, n));
  EXPECT_EQ(n, 32767);
  for (const char* bad : {"1", "32768", "2.0", "", "99999999999999999999"}) {
    EXPECT_FALSE(cli::whole_number(bad, 2, 32767, n)) << bad;
  }
  EXPECT_TRUE(cli::flexibility_ok(0));
  EXPECT_TRUE(cli::flexibility_ok(1));
  EXPECT_FALSE(cli::flexibility_ok(1.0000001));
  EXPECT_FALSE(cli::flexibility_ok(-0.0001));
}

TEST(Progress, PartsMapOntoTheWhole) {
  std::vector<double> told;
  const cli::Progress whole([&](double f) { told.push_back(f); });
  whole(0.5);
  const cli::Progress second_half = whole.part(0.5, 1.0);
  second_half(0);
  second_half(1);
  // The first half of 0.5..1 is 0.5..0.75, and halfway through that is 0.625.
  second_half.part(0, 0.5)(0.5);  // a quarter into the second half
  second_half.part(0.5, 1.0).callback()(1.0);
  EXPECT_EQ(told, (std::vector<double>{0.5, 0.5, 1.0, 0.625, 1.0}));
  EXPECT_FALSE(cli::Progress().callback()) << "no sink, no callback for the layers below";
  cli::Progress()(0.3);  // tells no one
}

// A table of the kinds the programs use: a flag, an option with one value, one with
// three counted up front, --help and --version.
struct Fixture {
  bool flag = false;
  std::string name;
  std::vector<double> box;
  cli::OptionTable table;

  // The option callbacks capture this and write to its fields, so a Fixture has to stay where it
  // was built.
  Fixture() {
    table.program = "prog";
    table.head = "Usage: prog\n";
    table.options = {
        cli::flag({"-f", "--flag"}, "  -f  a flag\n", flag),
        {{"--name"}, "  --name N\n", [this](cli::Arguments& a) { name = a.value(); }},
        {{"--box"},
         "",
         [this](cli::Arguments& a) {
           // Takes as many values as the 3 after it declares; X Y Z is the wording of the error
           // when there are fewer.
           for (int i = 0; i < 3; ++i) box.push_back(a.number());
         },
         3,
         "X Y Z"},
        cli::help_option("  --help\n"),
        cli::version_option(""),
    };
    table.tail = "End.\n";
  }

  cli::Parsed parse(std::vector<std::string> args) {
    // Slot 0 is the program name, as main receives it. The other pointers refer to args, which
    // lives until parse returns.
    std::vector<const char*> argv{"prog"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return cli::parse(table, static_cast<int>(argv.size()), argv.data());
  }
};

std::string error_of(const cli::Parsed& p) {
  const auto* e = std::get_if<cli::UsageError>(&p);
  return e ? e->message : "(no error)";
}

TEST(OptionTable, UsageIsTheHelpLinesInOrder) {
  Fixture f;
  // --box and --version have empty help texts and so leave no line.
  EXPECT_EQ(f.table.usage(), "Usage: prog\n  -f  a flag\n  --name N\n  --help\nEnd.\n");
}

TEST(OptionTable, ParsesOptionsAndOperandsInOrder) {
  Fixture f;
  // -x follows --name and -2 belongs to --box, so neither is taken for an option; a lone dash is
  // an operand.
  const cli::Parsed p = f.parse({"a", "--flag", "--name", "-x", "-", "--box", "1", "-2", "3", "b"});
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(p)) << error_of(p);
  EXPECT_EQ(std::get<std::vector<std::string>>(p), (std::vector<std::string>{"a", "-", "b"}));
  EXPECT_TRUE(f.flag);
  EXPECT_EQ(f.name, "-x") << "a value may start with a dash";
  EXPECT_EQ(f.box, (std::vector<double>{1, -2, 3}));
}

TEST(OptionTable, UsageErrorsAndInfoAreReturnedNotActedOn) {
  // Words are handled left to right and the first error or request ends the parse: --bogus wins
  // over a later --help, and --help over a later --bogus.
  const struct {
    std::vector<std::string> args;
    std::string error;  // "" when --help or --version is asked for
    cli::Info info;
  } cases[] = {
      {{"--bogus", "--help"}, "unknown option '--bogus'", {}},
      {{"--name"}, "--name needs a value", {}},
      {{"--box", "1", "2"}, "--box needs X Y Z", {}},
      {{"--box", "1", "x", "3"}, "--box needs a number, not 'x'", {}},
      {{"a", "--help", "--bogus"}, "", cli::Info::help},
      {{"--version", "--help"}, "", cli::Info::version},
  };
  for (const auto& c : cases) {
    // Parsing writes into the fixture's fields, so a new one per case keeps the cases independent.
    Fixture f;
    const cli::Parsed p = f.parse(c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<cli::Info>(p)) << c.args[0];
      EXPECT_EQ(std::get<cli::Info>(p), c.info);
    } else {
      EXPECT_EQ(error_of(p), c.error);
    }
  }
}

TEST(OptionTable, OperandsThroughTheTableAndDashesInPlace) {
  Fixture f;
  std::vector<std::string> seen;
  f.table.operand = [&](const std::string& w) {
    // Refuses the second operand; parsing ends there, so --bogus is not reported and seen keeps
    // just a.
    if (seen.size() == 1) cli::refuse("one only: '" + w + "'");
    seen.push_back(w);
  };
  EXPECT_EQ(error_of(f.parse({"a", "-f", "b", "--bogus"})), "one only: 'b'");
  EXPECT_EQ(seen, std::vector<std::string>{"a"});

  Fixture g;
  // Unknown words with a dash now pass as operands, while -f, which the table knows, still sets
  // its flag.
  g.table.dashes_are_operands = true;
  const cli::Parsed p = g.parse({"-33.5", "--bogus", "-f"});
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(p)) << error_of(p);
  EXPECT_EQ(std::get<std::vector<std::string>>(p), (std::vector<std::string>{"-33.5", "--bogus"}));
  EXPECT_TRUE(g.flag);
}

}  // namespace
