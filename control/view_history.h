// The main map's views beside the menu's: the wheel zooms by 2 about the pointer, and every
// change of view is remembered so that Backspace can go back; Reset forgets them all.
#pragma once

#include "dataset/map_frame.h"

// The view after steps of the wheel (positive: in) with the point under pixel (x, y)
// kept under it. Zooming out never leaves the whole frame: a view that would reach past
// it is moved inside it, and one that would be larger is the whole frame itself.
MapFrame wheel_frame(const MapFrame& view, const MapFrame& whole, int x, int y, int steps);

void history_push(const MapFrame& view);  // the view being left
bool history_pop(MapFrame& view);         // false when there is none
void history_clear();
