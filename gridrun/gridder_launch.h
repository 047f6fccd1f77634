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

// Prints the vector, then replaces the program by gridder: the program ISOCHECK_GRIDDER
// names when set, else "gridder" looked up in PATH's absolute directories. Ends with the failure
// status when that fails.
[[noreturn]] void hand_over_to_gridder(const std::vector<std::string>& argv);
