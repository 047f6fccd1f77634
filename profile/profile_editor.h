// The profile spline editor: one profile full screen (position along the line against
// Z), the crossings joined by straight lines and overlaid with the tension spline, whose
// overshoots are drawn in a warning colour; its own button menu labels the Z values,
// reads off crossings and spline values, and refits the spline tighter.
#pragma once

#include <cstdint>

#include "input/readout.h"
#include "profile/profile_arrays.h"
#include "section/curve_span.h"

// Plot geometry, pixels: positions map onto columns 32..608, Z onto rows 24..456.
constexpr int PLOT_X0 = 32;
constexpr int PLOT_Y0 = 24;
constexpr int PLOT_W = 576;
constexpr int PLOT_H = 432;
// Runs the view until Return. The profile's pos and z hold n crossings sorted by
// position; equal crossings are merged in place (separate_duplicates), and the fit nodes
// go to its fit_pos and fit_z. Uses DelZ as the bracket tolerance and leaves its y2 with
// the last fit. line: what the positions are, for the status strip's readouts.
void profile_editor(ProfileArrays& profile, std::int16_t n, const char* title,
                    const ProfileLine& line = {});
