// What every program needs of its process: the exit statuses, whether stderr is a
// terminal, the search for a program to run and the running program's own folder.
#pragma once

#include <string>
#include <vector>

namespace host {

constexpr int EXIT_FAILURE_MESSAGE = 1;  // every path that ends with a failure message
constexpr int EXIT_USAGE = 2;            // unknown option, bad input script
constexpr int EXIT_SCRIPT_ENDED = 3;     // headless input script ran out

// Whether stderr is a terminal (the batch programs show progress only there).
bool stderr_is_terminal();

// The file to run for `name`: a name holding '/' as given; else NAME in the first
// absolute directory of path_list (PATH's form, ':' between directories) that holds an
// executable regular file of that name. Empty and relative entries are skipped, so the
// current directory is searched only where the list names it by its absolute path.
// path_list nullptr (PATH unset): the system's default path. Empty when none is found.
std::string find_program(const std::string& name, const char* path_list);

// Whether path is an executable regular file.
bool is_program(const std::string& path);

// The folder of the running executable (/proc/self/exe), "" when the system does not say.
// Never the current folder: a program found there would be whatever lies beside the data.
std::string executable_folder();

// Where a module of ours named name may lie, in order: the one the environment variable
// env names, else ../lib/isocheck/ from the executable's folder (as after an install, and
// in the build tree), then beside the executable. Never the current folder: a module
// lying beside the data would run as our own code.
std::vector<std::string> module_candidates(const char* env, const std::string& name);

}  // namespace host
