// The two button menus: the command loop's and the profile editor's.
#pragma once

#include <array>

#include "input/menu.h"

extern const std::array<MenuEntry, 6> MainMenu;
extern const std::array<MenuEntry, 6> ProfileMenu;
