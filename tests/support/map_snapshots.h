// The map the program shows, drawn in-process for comparison with its snapshots.
#pragma once

#include <string>

#include "dataset/map_frame.h"
#include "tests/support/png_read.h"

// A fresh headless machine in 640 x 480 with the system palette, the dataset's frame as
// the start-up projects it, and (when draw is set) its map on the screen.
MapFrame start_map(const std::string& base, bool draw = true);

// Pixels below the menu bar (rows 16 on) that differ from the framebuffer, or between two
// snapshots of the same size.
int differences_below_bar(const IndexedImage& shown);
int differences_below_bar(const IndexedImage& a, const IndexedImage& b);
