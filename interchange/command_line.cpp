/*
 * Sorts the shared arguments and reads option values, number building on value. Bad input ends in
 * usage_error, which exits instead of returning, so callers need no error path.
 */
#include "interchange/command_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/interrupt_hold.h"

void CommandLine::common_argument(int i, bool& overwrite, bool& quiet,
                                  std::vector<std::string>& names) const {
  const std::string a = argv[i];
  if (a == "--help") {
    std::fputs(usage, stdout);
    std::exit(0);
  } else if (a == "--version") {
    std::printf("%s %s\n", program, ISOCHECK_VERSION);
    std::exit(0);
  } else if (a == "--overwrite" || a == "-overwrite") {
    overwrite = true;
  } else if (a == "-q" || a == "--quiet") {
    // A lone "-" falls through to the names.
    quiet = true;
  } else if (a.size() > 1 && a[0] == '-') {
    usage_error("unknown option '" + a + "'");
  } else {
    names.push_back(a);
  }
}

std::string CommandLine::value(int& i, const char* option) const {
  if (i + 1 >= argc) usage_error(std::string(option ? option : argv[i]) + " needs a value");
  // Taken even with a leading '-', so negative numbers work; i stays on the value.
  return argv[++i];
}

double CommandLine::number(int& i, const char* option) const {
  // Fetched before value() moves i, after which argv[i] is no longer the option.
  const std::string name = option ? option : argv[i];
  const std::string text = value(i, option);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Text left over, as in "12m", is refused, and so are "inf", "nan" and an overflowing 1e999.
  if (text.empty() || *end != '\0' || !std::isfinite(v)) {
    usage_error(name + " needs a number, not '" + text + "'");
  }
  return v;
}

void CommandLine::usage_error(const std::string& message) const {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
  std::exit(EXIT_USAGE);
}

void CommandLine::fail(const std::string& message) const {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::exit(EXIT_FAILED);
}
