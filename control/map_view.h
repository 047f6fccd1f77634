// The main map's own keys beside its menu, and what the status strip says over the map:
// the wheel zooms about the pointer, Backspace goes back a view, 'c' switches colour by
// level on and off. Every change of view is a new working frame of the session, drawn by
// draw_map.
#pragma once

#include "control/session.h"
#include "dataset/map_frame.h"
#include "platform/status_strip.h"

// The keys the main menu hands back for these (besides the wheel).
constexpr char MAP_KEY_LEVELS = 'c';
constexpr char MAP_KEY_BACK = 8;

// Registers the map's strip text for the rest of the run (before graphics start, so that
// the window opens with its strip).
// The session is the run's own and outlives the strip.
void start_map_status(const Session& s);

void map_wheel(Session& s);          // the wheel's pending steps about the host's pointer
void map_back(Session& s);           // the view before, if any
void map_toggle_levels(Session& s);  // colour by level on or off, and the map again
void map_reset(Session& s);          // the whole dataset, the history forgotten
void map_zoom_to(Session& s, const MapFrame& next);  // a new view from the zoom box

// Single colour again before a command that reads the map's colours (Valid Area).
void map_single_colour(Session& s);

// The strip over the map for mode pixel (x, y).
platform::StatusText describe_map(const Session& s, int x, int y);
