// Program state that lives for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "dataset/map_frame.h"

extern std::string base_name;                // the dataset's base name
extern std::string output_name;              // base name of the gridding output
extern MapFrame dataset_frame;               // the whole dataset
extern MapFrame working_frame;               // the current view
extern std::int16_t menu_row, menu_col;      // pointer position inside the menu bar
extern std::int16_t return_row, return_col;  // restored when the menu returns
