// Every batch and interactive program's command line, case by case from one table
// (command_line_cases.tsv): the arguments, the status, what stdout and stderr hold, and
// which files the run leaves beside the datasets it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_common.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> PROGRAMS{
    {"isocheck", ISOCHECK_BINARY},        {"isocheck-import", ISOCHECK_IMPORT},
    {"isocheck-export", ISOCHECK_EXPORT}, {"isocheck-report", ISOCHECK_REPORT},
    {"gridder", ISOCHECK_GRIDDER_BINARY},
};

struct Case {
  int line = 0;
  std::string program;
  std::vector<std::string> args;
  int status = 0;
  std::string out, err;           // patterns that must match the whole of stdout and stderr
  std::vector<std::string> made;  // files the run leaves, sorted
};

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  if (!text.empty() && text.back() == by) parts.emplace_back();
  return parts;
}

// "\n" and "\t" in a pattern column stand for a newline and a tab.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 't')) {
      out += s[++i] == 'n' ? '\n' : '\t';
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<Case> read_cases() {
  std::ifstream in(ISOCHECK_SOURCE_DIR "/tests/e2e/command_line_cases.tsv");
  std::vector<Case> cases;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    const std::vector<std::string> f = split(text, '\t');
    if (f.size() != 6) {
      ADD_FAILURE() << "command_line_cases.tsv:" << line << ": 6 columns expected, got "
                    << f.size();
      continue;
    }
    Case c;
    c.line = line;
    c.program = f[0];
    for (const std::string& a : split(f[1], ' ')) {
      if (!a.empty()) c.args.push_back(a == "''" ? "" : a);
    }
    c.status = std::stoi(f[2]);
    c.out = unescape(f[3]);
    c.err = unescape(f[4]);
    if (f[5] != "-") c.made = split(f[5], ',');
    std::sort(c.made.begin(), c.made.end());
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandLineCases, EveryProgramAsTheTableSays) {
  const std::vector<Case> cases = read_cases();
  ASSERT_FALSE(cases.empty());
  std::map<std::string, int> per_program;
  for (const Case& c : cases) {
    SCOPED_TRACE("command_line_cases.tsv:" + std::to_string(c.line));
    ASSERT_TRUE(PROGRAMS.count(c.program)) << c.program;
    ++per_program[c.program];
    // S is sound; D's second segment points past the end of its point file.
    TempDir dir;
    write_dataset(dir.file("S"), small_survey());
    write_dataset(dir.file("D"), small_survey(), {.offsets = {{1, 1 << 20}}});
    const std::vector<std::string> before = names_in(dir.path());

    std::vector<std::string> argv{PROGRAMS.at(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = run_command(argv, {.cwd = dir.path().string()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << "stdout:\n" << r.out;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << "stderr:\n" << r.err;
    std::vector<std::string> made;
    for (const std::string& n : names_in(dir.path())) {
      if (!std::binary_search(before.begin(), before.end(), n)) made.push_back(n);
    }
    EXPECT_EQ(made, c.made);
  }
  for (const auto& [name, path] : PROGRAMS) EXPECT_GT(per_program[name], 0) << name;
}

}  // namespace
