// The arrays of one profile: its crossings, their sort order, the fit's nodes and the
// spline's second derivatives and work vector, each with room for MAX_HITS. Fixed arrays,
// so a profile allocates nothing; the run keeps one (Session) and hands it to Check Lat,
// Check Lon and the profile editor.
#pragma once

#include <array>
#include <cstdint>

constexpr std::int16_t MAX_HITS = 5000;  // capacity of every profile array

struct ProfileArrays {
  std::array<float, MAX_HITS> pos;            // degrees along the line
  std::array<float, MAX_HITS> z;              // Z of each crossing
  std::array<std::int16_t, MAX_HITS> order;   // sort order, indices
  std::array<float, MAX_HITS> order_scratch;  // reordering space
  std::array<float, MAX_HITS> fit_pos;        // nodes of the fit: degrees,
  std::array<float, MAX_HITS> fit_z;          // strictly increasing, and their Z
  std::array<float, MAX_HITS> y2;             // second derivatives at the nodes
  std::array<float, MAX_HITS> spline_work;    // work vector of spline()
};
