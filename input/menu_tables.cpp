#include "input/menu_tables.h"

// clang-format off
const std::array<MenuEntry, 6> MainMenu = {{
    {"Choose Box", 'z', 1, 0, {}},
    {"Analyze",    ' ', 1, 4, {{{"Valid Area", 'm', 1},
                                {"Check Lat",  'T', 1},
                                {"Check Lon",  'L', 1},
                                {"Mark Segs",  'M', 1}}}},
    {"Reset",      'r', 1, 0, {}},
    {"Process",    'p', 1, 0, {}},
    {"Exit",       'x', 1, 0, {}},
    {"*",          0,   0, 0, {}},
}};

const std::array<MenuEntry, 6> ProfileMenu = {{
    {"Mark Z",      'Z', 1, 0, {}},
    {"Check X",     '2', 1, 0, {}},
    {"Check Point", 'p', 1, 0, {}},
    {"Tighten",     's', 1, 0, {}},
    {"Return",      'x', 1, 0, {}},
    {"*",           0,   0, 0, {}},
}};
// clang-format on
