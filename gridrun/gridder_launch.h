// Stage three of Process: the spline flexibility, the output name, gridder's argument
// vector, and the hand-over to gridder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gridrun/grid_parameters.h"

constexpr std::size_t MAX_OUTPUT_NAME = 99;  // characters of a typed output name

// Asks until the user wants no more changes; the value is taken as typed.
void ask_flexibility(GridParameters& p);

// Shows the output name and replaces it when the user asks to.
void ask_output_name(std::string& output_name);

// The ten arguments, program name first.
std::vector<std::string> gridder_arguments(const std::string& base_name,
                                           const std::string& output_name, const GridParameters& p);

// The gridder to run: the program `named` names when set and not empty (a path, or a name
// looked up in path_list), else "gridder" in own_folder (the running program's folder, as
// installed beside it), else "gridder" in path_list's absolute directories. "" when none.
std::string find_gridder(const char* named, const std::string& own_folder, const char* path_list);

// What to tell the user after the program's own "COULD NOT FIND" line: where it looked
// and how to point it at gridder.
std::string gridder_not_found_note(const char* named, const std::string& own_folder);

// argv as one line for a POSIX shell, each word quoted where the shell would read it
// otherwise, the first replaced by `program`.
std::string shell_command_line(const std::string& program, const std::vector<std::string>& argv);

// Prints the vector (and on stderr the same command as a line to paste into a shell), then
// replaces the program by find_gridder's choice. Ends with the failure status when that
// fails, saying where it looked.
[[noreturn]] void hand_over_to_gridder(const std::vector<std::string>& argv);
