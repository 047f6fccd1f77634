// What the report finds: one record per fault, of eight kinds, with the place it is
// marked at on the map and the segments and values that make it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The order is the legend's and the kinds' numbers in --kinds.
enum class FindingKind {
  level_jump,         // neighbouring crossings more than an interval apart: a missing contour
  wrong_level,        // a segment whose neighbours all imply another level
  open_end,           // a contour that stops where contours surround it
  crossing,           // two segments of different Z that meet
  duplicate,          // two segments of one Z that meet or run beside each other
  self_intersection,  // a segment that crosses itself
  spike,              // a vertex whose two long edges turn back sharply
  overshoot,          // the display spline leaving its bracket (only with --overshoots)
};
constexpr int FINDING_KINDS = 8;

// The kind's name in the outputs and in --kinds: "level_jump", "wrong_level", ...
std::string_view kind_name(FindingKind kind);
// The kind of a name; nothing for an unknown one.
std::optional<FindingKind> kind_named(std::string_view name);

struct Finding {
  FindingKind kind = FindingKind::overshoot;
  double lat = 0, lon = 0;      // degrees: where the finding is marked
  std::int32_t segment_a = -1;  // header index from 0; -1: none
  std::int32_t segment_b = -1;
  float z_a = 0, z_b = 0;  // the segments' Z (a bracket's two crossings); wrong level:
                           // z_b the level its neighbours imply
  bool has_z_b = false;    // z_b holds a value
  bool has_size = true;    // size holds a value
  float size = 0;          // overshoot: Z beyond the bracket; level jump: the Z difference;
                           // open end: pixels to its partner (the nearest end of its Z nearby);
                           // spike: pixels the vertex stands out; wrong level: the profiles
  // The profile line of an overshoot or a level jump.
  bool on_line = false;        // the finding lies on a profile line
  bool on_latitude = true;     // a latitude line (else a longitude line)
  float line_at = 0;           // the line's latitude or longitude, degrees
  float from = 0, to = 0;      // overshoot: first and last sample; level jump:
                               // the two crossings (degrees along the line)
  bool has_bracket = false;    // overshoot: pos_a, pos_b and extreme hold values
  float pos_a = 0, pos_b = 0;  // overshoot: the bracketing crossings' positions
  float extreme = 0;           // overshoot: the curve's value farthest out
  int profiles = 0;            // level jump and wrong level: the profiles that show it
  // Open end: where its partner lies (has_partner).
  bool has_partner = false;
  double partner_lat = 0, partner_lon = 0;
  std::int64_t source_fid = -1;  // the source feature of segment_a, as the import kept it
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
