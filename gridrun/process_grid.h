// The Process command: grid spacing picked over the map, the grid reviewed in a text
// dialogue, then the program replaced by gridder with the grid as its command line.
#pragma once

#include <string>

#include "dataset/map_frame.h"

// Runs in graphics over the drawn map, then in text mode; never returns. base_name is the
// dataset's base name; output_name the output's, replaced when the user changes it.
[[noreturn]] void process_grid(MapFrame frame, const std::string& base_name,
                               std::string& output_name);
