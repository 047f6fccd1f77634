// What the interactive run keeps from start-up to Exit: the dataset, its whole frame and
// the view, where the menus leave the pointer, and the arrays of Check Lat and Check Lon.
// One record for the run, made by the start-up and handed to the command loop.
#pragma once

#include <cstdint>
#include <string>

#include "dataset/map_frame.h"
#include "profile/profile_arrays.h"

struct Session {
  std::string base_name;                        // the dataset's base name
  std::string output_name;                      // base name of the gridding output
  MapFrame dataset_frame;                       // the whole dataset
  MapFrame working_frame;                       // the current view
  std::int16_t menu_row = 5, menu_col = 0;      // pointer position inside the menu bar
  std::int16_t return_row = 0, return_col = 0;  // restored when the menu returns
  ProfileArrays profile;                        // the last profile's crossings and fit
};
