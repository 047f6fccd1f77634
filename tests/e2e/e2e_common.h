// Pieces of input scripts and datasets shared by the end-to-end tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/dataset_fixture.h"

// Input scripts are written one event a line, as a user writes them.

// Choose the highlighted (first) file, then go on at the summary.
inline const std::string CHOOSE_FIRST_AND_GO_ON = R"(idle 10
key Enter
idle 3
key Enter
idle 3
)";

// Each key after `pause` idle steps, which let the program take in the one before.
inline std::string keys(std::initializer_list<const char*> names, int pause = 5) {
  std::string s;
  for (const char* n : names) s += "idle " + std::to_string(pause) + "\nkey " + n + "\n";
  return s;
}

// From the main menu at its start position: four steps right to "Exit", then Enter.
inline const std::string EXIT_FROM_MENU = keys({"Right", "Right", "Right", "Right", "Enter"});

// From the profile editor's menu at its start: four buttons right to Return.
inline const std::string LEAVE_EDITOR = keys({"Right", "Right", "Right", "Right", "Enter"});

// From Analyze: three buttons right to Exit.
inline const std::string EXIT_FROM_ANALYZE =
    "idle 20\n" + keys({"Right", "Right", "Right", "Enter"});

// A small dataset inside 44..46 N, 10..12 E: a closed ring and two open segments.
inline std::vector<FixtureSegment> small_survey() {
  return {
      {100, {{44.5f, 10.5f}, {44.5f, 11.5f}, {45.5f, 11.5f}, {45.5f, 10.5f}, {44.5f, 10.5f}}},
      {120, {{44.0f, 10.0f}, {46.0f, 12.0f}}},
      {90, {{45.0f, 10.2f}, {45.2f, 11.8f}, {44.1f, 11.0f}}},
  };
}
