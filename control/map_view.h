// The main map's own keys beside its menu, and what the status strip says over the map:
// the wheel zooms about the pointer, Backspace goes back a view, 'c' switches colour by
// level on and off. Every change of view is a new working_frame drawn by draw_map.
#pragma once

#include "dataset/map_frame.h"
#include "platform/status_strip.h"

// The keys the main menu hands back for these (besides the wheel).
constexpr char MAP_KEY_LEVELS = 'c';
constexpr char MAP_KEY_BACK = 8;

// Registers the map's strip text for the rest of the run (before graphics start, so that
// the window opens with its strip).
void start_map_status();

void map_wheel();                        // the wheel's pending steps about the host's pointer
void map_back();                         // the view before, if any
void map_toggle_levels();                // colour by level on or off, and the map again
void map_reset();                        // the whole dataset, the history forgotten
void map_zoom_to(const MapFrame& next);  // a new view from the zoom box

// Single colour again before a command that reads the map's colours (Valid Area).
void map_single_colour();

// The strip over the map for mode pixel (x, y).
platform::StatusText describe_map(int x, int y);
