// Crossings at one position. Two contours can meet a profile line at the same point
// (segment ends joined on the line, or contours touching there), and a spline cannot take
// two nodes at one position: its interval width would be zero.
//
// The rule, applied after the crossings are sorted by position and before the fit:
// - crossings with equal position and equal Z are one crossing seen twice: they are
//   merged into one, so the profile shows and fits it once;
// - crossings with equal position and different Z are all kept in the shown profile
//   (in ascending Z), so the user sees the conflict, but none of them is a node of the
//   fit: no one of them is more right than the others, and the curve then runs between
//   their neighbours.
// The fit nodes are therefore strictly increasing in position.
#pragma once

#include <cstdint>

struct ProfileNodes {
  std::int16_t shown;   // crossings left in pos and z
  std::int16_t fitted;  // nodes written to fit_pos and fit_z
};

// pos and z hold n crossings sorted by position; they are rewritten in place with the
// shown crossings. fit_pos and fit_z receive the nodes of the fit (room for n).
ProfileNodes separate_duplicates(float* pos, float* z, std::int16_t n, float* fit_pos,
                                 float* fit_z);
