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

// SIGINT, SIGTERM, SIGHUP: put the terminal back, then die of the same signal.
void install_signal_handlers();

// Flushes every stream, puts the terminal back and runs `program` (looked up on PATH
// only, execvp) with argv. Returns only when that failed.
void replace_program(const std::string& program, const std::vector<std::string>& argv);

}  // namespace platform
