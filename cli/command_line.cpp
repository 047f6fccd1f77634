/*
 * Turns argv into operands, a request for help or version, or a usage error, by walking the words
 * once against a table of options. An option's handler reads its values through Arguments, which
 * shares the walk's position, so the words it takes are not seen again as options or operands.
 * Refusals at any depth throw Refused, which parse() turns into its UsageError result. The caller
 * then hands a result that is not operands to answer() for printing and the exit status.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>

#include "cli/validators.h"

namespace cli {

namespace {

// Thrown by refuse() and caught by parse(): parsing unwinds to one place.
struct Refused {
  std::string message;
};

}  // namespace

std::string Arguments::value() {
  // next_ refers to the index of the loop in parse(), so stepping it here also moves the loop past
  // this word.
  if (next_ >= words_.size()) refuse_value();
  return words_[next_++];
}

double Arguments::number() {
  const std::string text = value();
  double v = 0;
  if (!finite_number(text, v)) refuse(name_ + " needs a number, not '" + text + "'");
  return v;
}

std::optional<double> Arguments::number_if_any() {
  double v = 0;
  // The word is looked at before it is taken: next_ moves on only for a number, so after "5 file"
  // the 5 is used up and "file" stays for the loop.
  if (next_ >= words_.size() || !finite_number(words_[next_], v)) return std::nullopt;
  ++next_;
  return v;
}

void Arguments::refuse_value() const {
  refuse(name_ + " needs " + needs_);
}

void Arguments::refuse(const std::string& message) const {
  // The cli:: is needed: a plain refuse() would name this member and call itself without end.
  cli::refuse(message);
}

void refuse(const std::string& message) {
  throw Refused{message};
}

Option flag(std::vector<std::string> spellings, std::string help, bool& set) {
  // The handler keeps a reference to the caller's bool, which therefore has to outlive the option
  // table.
  return {std::move(spellings), std::move(help), [&set](Arguments&) { set = true; }};
}

Option help_option(std::string help, std::vector<std::string> spellings) {
  return {std::move(spellings), std::move(help), Info::help};
}

Option version_option(std::string help) {
  return {{"--version"}, std::move(help), Info::version};
}

std::string OptionTable::usage() const {
  std::string text = head;
  // The pieces are joined with nothing between them, so each help text brings its own line breaks.
  for (const Option& o : options) text += o.help;
  return text + tail;
}

Parsed parse(const OptionTable& table, int argc, const char* const* argv) {
  // Leaves out the program's name; with argc 0 the min() makes the range empty instead of starting
  // past its end.
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  std::vector<std::string> operands;
  try {
    for (std::size_t next = 0; next < words.size();) {
      const std::string& word = words[next++];
      const auto option =
          std::find_if(table.options.begin(), table.options.end(), [&](const Option& o) {
            return std::find(o.spellings.begin(), o.spellings.end(), word) != o.spellings.end();
          });
      if (option != table.options.end()) {
        // An entry without a handler is --help or --version. Returning at once means that the
        // first one wins and that the words after it are not checked.
        if (!option->take) return option->info;
        Arguments args(option->called.empty() ? word : option->called, option->needs, words, next);
        // next already stands past the option and is at most words.size(), so the subtraction
        // cannot wrap. With values 2 and one word left, 1 < 2 refuses before the handler has run
        // at all.
        if (words.size() - next < static_cast<std::size_t>(option->values)) args.refuse_value();
        option->take(args);
      } else if (!table.dashes_are_operands && word.size() > 1 && word[0] == '-') {
        refuse("unknown option '" + word + "'");
      } else if (table.operand) {
        // With a handler in the table the operands go there as they are met, and the vector
        // returned stays empty.
        table.operand(word);
      } else {
        operands.push_back(word);
      }
    }
  } catch (const Refused& r) {
    return UsageError{r.message};
  }
  return operands;
}

int usage_error(const OptionTable& table, const std::string& message) {
  const char* program = table.program.c_str();
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  switch (table.hint) {
    case UsageHint::try_help:
      std::fprintf(stderr, "Try '%s --help'.\n", program);
      break;
    case UsageHint::usage:
      std::fputs(table.usage().c_str(), stderr);
      break;
    case UsageHint::blank_line_usage:
      std::fprintf(stderr, "\n%s", table.usage().c_str());
      break;
  }
  return EXIT_USAGE;
}

int answer(const OptionTable& table, const Parsed& parsed) {
  // parsed must not hold operands: the std::get below would then throw std::bad_variant_access.
  if (const auto* e = std::get_if<UsageError>(&parsed)) return usage_error(table, e->message);
  if (std::get<Info>(parsed) == Info::help) {
    std::fputs(table.usage().c_str(), stdout);
  } else {
    std::printf("%s %s\n", table.program.c_str(), ISOCHECK_VERSION);
  }
  return 0;
}

}  // namespace cli
