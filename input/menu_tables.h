// The two button menus: the command loop's and the profile editor's.
#pragma once

#include <array>

#include "input/menu.h"

// The keys the menus give back for their commands, named once for the tables and for
// the code that acts on them.
constexpr char MAIN_KEY_ZOOM = 'z';        // Choose Box
constexpr char MAIN_KEY_VALID_AREA = 'm';  // Analyze: Valid Area
constexpr char MAIN_KEY_CHECK_LAT = 'T';   // Analyze: Check Lat
constexpr char MAIN_KEY_CHECK_LON = 'L';   // Analyze: Check Lon
constexpr char MAIN_KEY_MARK_SEGS = 'M';   // Analyze: Mark Segs
constexpr char MAIN_KEY_RESET = 'r';
constexpr char MAIN_KEY_PROCESS = 'p';
constexpr char MAIN_KEY_EXIT = 'x';
constexpr char PROFILE_KEY_MARK_Z = 'Z';
constexpr char PROFILE_KEY_CHECK_X = '2';
constexpr char PROFILE_KEY_CHECK_POINT = 'p';
constexpr char PROFILE_KEY_TIGHTEN = 's';
constexpr char PROFILE_KEY_RETURN = 'x';

extern const std::array<MenuEntry, 6> MainMenu;
extern const std::array<MenuEntry, 6> ProfileMenu;
