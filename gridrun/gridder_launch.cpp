// gridder is looked up beside the running program and in PATH's absolute directories
// only: the current folder, or an empty or relative entry, would run a program of that name
// lying beside the data.
#include "gridrun/gridder_launch.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "gridrun/console_answers.h"
#include "host/process.h"
#include "host/text_encoding.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

template <typename... Args>
std::string formatted(const char* format, Args... args) {
  // Longer text would be cut at 63 characters. The longest case is the flexibility in %0.6f: the
  // largest float has 39 digits, which with sign, point and 6 decimals makes 47.
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Keeps the cast to float in ask_flexibility defined: 1e39 is finite as a double but beyond a
// float. Negative values and values above 1 pass.
const char* check_flexibility(double v) {
  return std::fabs(v) <= std::numeric_limits<float>::max() ? nullptr : OUT_OF_RANGE;
}

}  // namespace

void ask_flexibility(GridParameters& p) {
  for (;;) {
    platform::console_printf("Spline Curve Flexibility = %0.4f\n",
                             static_cast<double>(p.flexibility));
    platform::console_write("\nDo you want to change it?  (y or n)\n\n");
    if (!answer_yes()) return;
    p.flexibility = static_cast<float>(ask_real(
        "Give new curve flexibility (0.0 for no curve & 1.0 for max curve)\n", check_flexibility));
  }
}

void ask_output_name(std::string& output_name) {
  // Only the displayed copy goes through terminal_safe; the name itself reaches gridder unaltered.
  platform::console_printf("Output NAME will be '%s' -- Do you want to change it?  (y or n)\n\n",
                           host::terminal_safe(output_name).c_str());
  if (!answer_yes()) return;
  output_name = ask_word("Give new output file name (without file type).\n\n", MAX_OUTPUT_NAME);
}

// The order is gridder's positional order. The lower-right limit is not passed, as corner, spacing
// and count fix the last line. Corners keep 8 significant digits, so -100.123456 becomes
// -100.12346; spacings keep 6.
std::vector<std::string> gridder_arguments(const std::string& base_name,
                                           const std::string& output_name,
                                           const GridParameters& p) {
  return {
      "gridder",
      base_name,
      output_name,
      formatted("%0.8lg", p.ul_lat),
      formatted("%0.8lg", p.ul_lon),
      formatted("%0.6lg", p.del_lat),
      formatted("%0.6lg", p.del_lon),
      formatted("%d", static_cast<int>(p.num_lat)),
      formatted("%d", static_cast<int>(p.num_lon)),
      formatted("%0.6f", static_cast<double>(p.flexibility)),
  };
}

std::string find_gridder(const char* named, const std::string& own_folder, const char* path_list) {
  // A name that was set is final: when it is not found, neither own_folder nor the plain name is
  // tried.
  if (named && *named) return host::find_program(named, path_list);
  // With an empty folder the joined path would be /gridder, in the root directory.
  if (!own_folder.empty() && host::is_program(own_folder + "/gridder")) {
    return own_folder + "/gridder";
  }
  return host::find_program("gridder", path_list);
}

// Branches on `named` as find_gridder does, so it must be given the same values for the note to
// list the places really searched.
std::string gridder_not_found_note(const char* named, const std::string& own_folder) {
  if (named && *named) {
    return "ISOCHECK_GRIDDER names '" + host::terminal_safe(named) +
           "', which is no program that can be run: name the gridder program by its path, "
           "or unset ISOCHECK_GRIDDER.\n";
  }
  return "Looked for gridder " +
         (own_folder.empty() ? std::string()
                             : "beside isocheck (" + host::terminal_safe(own_folder) + ") and ") +
         "in the folders of PATH: put gridder's folder on PATH, or set ISOCHECK_GRIDDER to its "
         "path.\n";
}

namespace {

// A word as the shell reads it back: bare when it holds only characters the shell never
// treats specially, else in single quotes; control characters (which a terminal would
// act on) as $'\ooo' escapes.
std::string shell_word(const std::string& word) {
  static constexpr std::string_view SAFE =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";
  // An empty word falls through to become '', since bare it would vanish and shift the arguments
  // after it.
  if (!word.empty() && word.find_first_not_of(SAFE) == std::string::npos) return word;
  std::string out = "'";
  for (const char ch : word) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the c < 0x20 test; as
    // unsigned they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\'') {
      // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
      // quote added and the quoting reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[16];
      // Also closes and reopens the quoting: a, tab, b becomes 'a'$'\011''b'.
      std::snprintf(escaped, sizeof escaped, "'$'\\%03o''", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "'";
}

}  // namespace

std::string shell_command_line(const std::string& program, const std::vector<std::string>& argv) {
  std::string line = shell_word(program);
  // Starts at 1 because `program` takes the place of argv[0].
  for (std::size_t i = 1; i < argv.size(); ++i) line += " " + shell_word(argv[i]);
  return line;
}

void hand_over_to_gridder(const std::vector<std::string>& argv) {
  for (const std::string& a : argv) platform::console_printf("%s ", host::terminal_safe(a).c_str());
  platform::console_write("NULL\n");
  const char* named = std::getenv("ISOCHECK_GRIDDER");
  const std::string own_folder = host::executable_folder();
  const std::string path = find_gridder(named, own_folder, std::getenv("PATH"));
  // The printed vector ends in NULL and names no folder; this line runs as it stands.
  std::fflush(stdout);
  // With no gridder found the bare name is printed, leaving the user's shell to look it up.
  std::fprintf(stderr, "The same command for a shell:\n%s\n",
               shell_command_line(path.empty() ? "gridder" : path, argv).c_str());
  std::string note;
  if (!path.empty()) {
    platform::replace_program(path, argv);
    // Reached only when the replacement failed, since on success this program no longer runs.
    note = "Could not run " + host::terminal_safe(path) + ": " + std::strerror(errno) + "\n";
  } else {
    note = gridder_not_found_note(named, own_folder);
  }
  // Both failures end here under the same headline; only the note tells them apart.
  platform::fail("\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\n%s", note.c_str());
}
