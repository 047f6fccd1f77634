/*
 * Defines the run-wide state, with the menu pointer starting at row 5.
 */
#include "control/program_state.h"

std::string base_name;
std::string output_name;
MapFrame dataset_frame;
MapFrame working_frame;
std::int16_t menu_row = 5, menu_col = 0;
std::int16_t return_row = 0, return_col = 0;
