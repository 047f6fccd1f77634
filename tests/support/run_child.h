// Runs a piece of the program in a child process and reports what it printed on stdout
// and how it ended, for the paths that end the program (failure messages, exit status).
#pragma once

#include <functional>
#include <string>

struct ChildResult {
  int status;       // exit status; 128 + n when ended by signal n
  std::string out;  // everything written to stdout
};

// Forks; the child runs body with stdout on a pipe and exits with 0 if body returns. A
// failure body throws ends the child as the interactive program ends it.
ChildResult run_child(const std::function<void()>& body);
