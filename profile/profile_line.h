// The moving line of the profile views: a screen row or column inverted in place (each
// colour index c becomes 255 - c), so drawing it twice restores the map exactly and the
// map is never redrawn while the line follows the pointer.
#pragma once

#include <cstdint>

extern std::int16_t last_lat_row;  // row of the latitude line last shown; 240 at start
extern std::int16_t last_lon_col;  // column of the longitude line last shown; 320 at start

// Inverts row y from column x1 to x2, both included, in either order. The part of the
// run off the screen is skipped.
void xor_hline(int x1, int x2, int y);
// Inverts column x from row y1 to y2, both included, in either order.
void xor_vline(int y1, int y2, int x);

// Moves a full-width line with the pointer's row, starting at last_lat_row, until a left
// pick (button, Enter or middle button); the right button and Esc do nothing. The line
// is erased; returns the row of the poll that ended the pick.
int pick_lat_row();
// The same with a full-height line following the pointer's column, from last_lon_col.
int pick_lon_col();
