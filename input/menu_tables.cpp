/*
 * Both tables end in a '*' entry that the array size of 6 counts, so another button means a larger
 * size here and in the header. An entry's count must match the items it fills in, as Analyze's 4
 * does.
 */
#include "input/menu_tables.h"

// clang-format off
const std::array<MenuEntry, 6> MainMenu = {{
    {"Choose Box", MAIN_KEY_ZOOM, 1, 0, {}},
    {"Analyze",    ' ', 1, 4, {{{"Valid Area", MAIN_KEY_VALID_AREA, 1},
                                {"Check Lat",  MAIN_KEY_CHECK_LAT,  1},
                                {"Check Lon",  MAIN_KEY_CHECK_LON,  1},
                                {"Mark Segs",  MAIN_KEY_MARK_SEGS,  1}}}},
    {"Reset",      MAIN_KEY_RESET,   1, 0, {}},
    {"Process",    MAIN_KEY_PROCESS, 1, 0, {}},
    {"Exit",       MAIN_KEY_EXIT,    1, 0, {}},
    {"*",          0,   0, 0, {}},
}};

// 'p' and 'x' are also keys in MainMenu, for other commands, so a returned key means something
// only together with the table shown.
const std::array<MenuEntry, 6> ProfileMenu = {{
    {"Mark Z",      PROFILE_KEY_MARK_Z,      1, 0, {}},
    {"Check X",     PROFILE_KEY_CHECK_X,     1, 0, {}},
    {"Check Point", PROFILE_KEY_CHECK_POINT, 1, 0, {}},
    {"Tighten",     PROFILE_KEY_TIGHTEN,     1, 0, {}},
    {"Return",      PROFILE_KEY_RETURN,      1, 0, {}},
    {"*",           0,   0, 0, {}},
}};
// clang-format on
