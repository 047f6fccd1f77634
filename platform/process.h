// Process lifecycle: ending the program, signals, and replacing it by another program.
#pragma once

#include <string>
#include <vector>

#include "host/process.h"

namespace platform {

// Flushes stdout, puts the terminal back and ends the process.
[[noreturn]] void exit_program(int status);

// Prints the message on the console and ends with host::EXIT_FAILURE_MESSAGE.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// SIGINT, SIGTERM, SIGHUP, SIGQUIT: put the terminal back, then die of the same signal.
void install_signal_handlers();

// True once exit_program runs: an exit that is not ours comes from a library (Xlib ends
// the process when the display connection breaks).
bool exit_is_ours();

// Flushes every stream, puts the terminal back and runs the file at `path` (no search)
// with argv. Returns only when that failed.
void replace_program(const std::string& path, const std::vector<std::string>& argv);

}  // namespace platform
