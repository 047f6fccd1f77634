// What the report finds: one record per finding, of four kinds, with the place it is
// marked at on the map and the segments and values that make it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum class FindingKind { overshoot, level_jump, open_end, crossing };
constexpr int FINDING_KINDS = 4;

// The kind's name in the outputs: "overshoot", "level_jump", "open_end", "crossing".
std::string_view kind_name(FindingKind kind);

struct Finding {
  FindingKind kind = FindingKind::overshoot;
  double lat = 0, lon = 0;      // degrees: where the finding is marked
  std::int32_t segment_a = -1;  // header index from 0; -1: none
  std::int32_t segment_b = -1;
  float z_a = 0, z_b = 0;  // the segments' Z (a bracket's two crossings)
  float size = 0;          // overshoot: Z beyond the bracket; level jump: the Z difference;
                           // open end: pixels to the nearest end of its Z nearby (-1: none);
                           // crossing: 0
  // The profile line of an overshoot or a level jump.
  bool on_latitude = true;     // a latitude line (else a longitude line)
  float line_at = 0;           // the line's latitude or longitude, degrees
  float from = 0, to = 0;      // overshoot: first and last sample; level jump:
                               // the two crossings (degrees along the line)
  float pos_a = 0, pos_b = 0;  // overshoot: the bracketing crossings' positions
  float extreme = 0;           // overshoot: the curve's value farthest out
  int profiles = 1;            // level jump: the profiles that show it
};

// A finding at one place, of one segment or two.
Finding finding_at(FindingKind kind, double lat, double lon, std::int32_t segment_a, float z_a,
                   std::int32_t segment_b = -1, float z_b = 0);

struct FindingList {
  std::vector<Finding> items;
  std::vector<float> cut_lat, cut_lon;  // lines with more crossings than a fit can take
  int lat_lines = 0, lon_lines = 0;     // profiles cut
  int count(FindingKind kind) const;
};
