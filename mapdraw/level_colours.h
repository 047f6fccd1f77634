// Colour by level: the map with every segment in the colour of its Z on a perceptual ramp
// (dark violet through teal and green to yellow, like viridis), so that a contour with a
// wrong Z shows as a line of the wrong colour between its neighbours. The ramp lives in
// palette entries the program uses for nothing else; they are saved when the ramp goes in
// and put back when it goes out, so the single-colour map and its palette return exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/map_frame.h"

constexpr int LEVEL_FIRST_COLOUR = 224;  // palette index of the ramp's lowest level
constexpr int LEVEL_COLOURS = 32;        // entries of the ramp

// True while the map is drawn by level.
bool level_colours_on();

// Switches the ramp in for Z from minz to maxz. False, changing nothing, when the mode in
// force has only 16 colours.
bool level_colours_start(float minz, float maxz);
void level_colours_stop();  // the saved palette entries back

// The ramp's palette index for z (clamped into the range given at start).
std::uint8_t level_colour(float z);

struct LevelMark {
  std::uint8_t colour;
  std::int32_t z;
};
// The legend: the ramp at every contour interval from the lowest level, thinned to a
// multiple of the interval so that at most max_marks remain.
std::vector<LevelMark> level_legend(std::int32_t interval, int max_marks);

// The map by level: the screen cleared to the map's background, then every segment in
// file order in the colour of its Z, its lines walked as draw_line walks them.
void draw_map_by_level(const MapFrame& frame, const std::string& base);
