#include "interchange/command_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

bool CommandLine::standard_option(const std::string& arg) const {
  if (arg == "--help") {
    std::fputs(usage, stdout);
    std::exit(0);
  }
  if (arg == "--version") {
    std::printf("%s %s\n", program, ISOCHECK_VERSION);
    std::exit(0);
  }
  return false;
}

std::string CommandLine::value(int& i, const char* option) const {
  if (i + 1 >= argc) usage_error(std::string(option ? option : argv[i]) + " needs a value");
  return argv[++i];
}

double CommandLine::number(int& i, const char* option) const {
  const std::string name = option ? option : argv[i];
  const std::string text = value(i, option);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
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
