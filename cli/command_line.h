// The batch programs' command lines, after GDAL's own tools: one table per program of
// its options, which writes the --help text and parses argv; --help and --version; usage
// errors with status 2, failures with "program: message" on stderr and status 1.
// Parsing never ends the program: it gives the operands, the --help/--version asked
// for, or the usage error, and main decides.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cli {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct UsageError {
  std::string message;
};
enum class Info { help, version };

// The words after one option, taken by its table entry.
class Arguments {
 public:
  Arguments(std::string name, std::string needs, const std::vector<std::string>& words,
            std::size_t& next)
      : name_(std::move(name)), needs_(std::move(needs)), words_(words), next_(next) {}
  // The option as messages name it.
  const std::string& name() const { return name_; }
  // The next word; "NAME needs NEEDS" when there is none.
  std::string value();
  // That word as a finite number; "NAME needs a number, not 'WORD'" when it is not one.
  double number();
  // The next word when there is one and it is a finite number (an option's optional
  // value); nothing, and the word left for the rest of the line, when not.
  std::optional<double> number_if_any();
  // Refuses with "NAME needs NEEDS".
  [[noreturn]] void refuse_value() const;
  // Refuses with this message.
  [[noreturn]] void refuse(const std::string& message) const;

 private:
  std::string name_;
  std::string needs_;
  const std::vector<std::string>& words_;
  std::size_t& next_;
};

struct Option {
  // An option that takes its values through take: at least `values` words must follow,
  // a missing one is "NAME needs NEEDS", NAME as typed unless `called` names it.
  Option(std::vector<std::string> spellings_, std::string help_,
         std::function<void(Arguments&)> take_, int values_ = 0, std::string needs_ = "a value",
         std::string called_ = "")
      : spellings(std::move(spellings_)),
        help(std::move(help_)),
        take(std::move(take_)),
        values(values_),
        needs(std::move(needs_)),
        called(std::move(called_)) {}
  // --help or --version.
  Option(std::vector<std::string> spellings_, std::string help_, Info info_)
      : spellings(std::move(spellings_)), help(std::move(help_)), info(info_) {}

  std::vector<std::string> spellings;    // "-a", "--z-field", ...
  std::string help;                      // its lines of the usage text, as they are printed
  std::function<void(Arguments&)> take;  // reads its values; none for --help and --version
  int values = 0;
  std::string needs = "a value";
  std::string called;
  Info info = Info::help;  // asked for when take is empty
};

// An option without values that sets a flag.
Option flag(std::vector<std::string> spellings, std::string help, bool& set);
// --help and --version (--help also by other spellings given).
Option help_option(std::string help, std::vector<std::string> spellings = {"--help"});
Option version_option(std::string help);

// How a usage error is printed after "program: message\n".
enum class UsageHint {
  try_help,          // "Try 'program --help'.\n"
  usage,             // the usage text
  blank_line_usage,  // a blank line, then the usage text
};

struct OptionTable {
  std::string program;
  std::string head;  // the usage text before the options' lines
  std::vector<Option> options;
  std::string tail;  // the usage text after them
  // Each word that is no option, in order; collected when empty. Refuse with
  // UsageError thrown through Arguments::refuse or cli::refuse.
  std::function<void(const std::string&)> operand;
  // Words that start with '-' but are no option are operands too (for negative numbers
  // in place), not unknown options.
  bool dashes_are_operands = false;
  UsageHint hint = UsageHint::try_help;

  std::string usage() const;
};

// The operands, the --help or --version asked for (the first one given), or what is wrong.
using Parsed = std::variant<std::vector<std::string>, Info, UsageError>;
Parsed parse(const OptionTable& table, int argc, const char* const* argv);

// Refuses the command line from an operand's or a check's code during parse().
[[noreturn]] void refuse(const std::string& message);

// Prints what parse() gave when it is not the operands and returns the status to end
// with: the usage text or the version on stdout (0), a usage error on stderr (2).
int answer(const OptionTable& table, const Parsed& parsed);
// Prints the usage error on stderr and returns 2.
int usage_error(const OptionTable& table, const std::string& message);

}  // namespace cli
