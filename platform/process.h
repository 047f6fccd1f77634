// Process lifecycle: ending the program, signals, and replacing it by another program.
#pragma once

#include <string>
#include <vector>

namespace platform {

constexpr int EXIT_FAILURE_MESSAGE = 1;  // every path that ends with a failure message
constexpr int EXIT_USAGE = 2;            // unknown option, bad input script
constexpr int EXIT_SCRIPT_ENDED = 3;     // headless input script ran out

// Flushes stdout, puts the terminal back and ends the process.
[[noreturn]] void exit_program(int status);

// Prints the message on the console and ends with EXIT_FAILURE_MESSAGE.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether stderr is a terminal (the batch programs show progress only there).
bool stderr_is_terminal();

// SIGINT, SIGTERM, SIGHUP, SIGQUIT: put the terminal back, then die of the same signal.
void install_signal_handlers();

// True once exit_program runs: an exit that is not ours comes from a library (Xlib ends
// the process when the display connection breaks).
bool exit_is_ours();

// The file to run for `name`: a name holding '/' as given; else NAME in the first
// absolute directory of path_list (PATH's form, ':' between directories) that holds an
// executable regular file of that name. Empty and relative entries are skipped, so the
// current directory is searched only where the list names it by its absolute path.
// path_list nullptr (PATH unset): the system's default path. Empty when none is found.
std::string find_program(const std::string& name, const char* path_list);

// Flushes every stream, puts the terminal back and runs the file at `path` (no search)
// with argv. Returns only when that failed.
void replace_program(const std::string& path, const std::vector<std::string>& argv);

}  // namespace platform
