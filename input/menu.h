// The button menu: a row of buttons across the top of the graphics screen, some with a
// drop-down list, chosen with the mouse or the keys. It draws over the picture and puts
// it back exactly before it returns the chosen command character (27 when cancelled).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr int MENU_MAX_ENTRIES = 8;  // entries looked at in a table

// The colours the program's menus are drawn in (palette indices).
constexpr int MENU_BACKGROUND = 1;  // the bar and open lists
constexpr int MENU_NORMAL = 3;      // frames, marks and labels
constexpr int MENU_HIGHLIGHT = 4;   // the entry or item under the pointer
constexpr int MENU_DISABLED = 0;    // labels of entries and items that cannot be chosen
constexpr int MENU_MAX_ITEMS = 10;  // items of one drop-down list

struct MenuItem {
  const char* label;
  char key;             // returned when the item is chosen
  std::int8_t enabled;  // > 0: can be chosen, drawn normally
};

struct MenuEntry {
  const char* label;    // a label starting with '*' (or code 0 or above 127) ends the table
  char key;             // returned when a plain button is chosen
  std::int8_t enabled;  // > 0: can be chosen, drawn normally
  std::int16_t count;   // drop-down items, 0 for a plain button
  std::array<MenuItem, MENU_MAX_ITEMS> items;
};

using MenuTable = std::span<const MenuEntry>;

// Shows the table, returns the chosen key or 27. Colours are palette indices; the
// pointer limits, the return position (row, column) and the pointer scale in force are
// restored on return.
// The menu position (row, column, pixels) is where the pointer starts and is updated
// on return, so the next call starts where this one ended.
char run_menu(MenuTable table, int background, int normal, int highlight, int disabled, int xmin,
              int xmax, int ymin, int ymax, int return_row, int return_col, std::int16_t& menu_row,
              std::int16_t& menu_col);

// What ends the bar at once besides its buttons: the main map's own keys and the host's
// wheel. Such a key is returned as itself, the wheel as MENU_WHEEL, with the picture put
// back as for a chosen command; the caller acts on it and shows the menu again.
struct MenuShortcuts {
  std::span<const char> keys;
  bool wheel = false;
};
constexpr char MENU_WHEEL = 1;

char run_menu(MenuTable table, int background, int normal, int highlight, int disabled, int xmin,
              int xmax, int ymin, int ymax, int return_row, int return_col, std::int16_t& menu_row,
              std::int16_t& menu_col, const MenuShortcuts& shortcuts);

// Allocation of the drop-down save rows (malloc by default; memory is freed with free).
// Tests replace it to reach the allocation-failure path.
extern void* (*menu_row_allocate)(std::size_t bytes);
