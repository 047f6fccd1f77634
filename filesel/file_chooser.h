// The text-mode file chooser: searches a directory with a DOS wildcard, sorts the names
// by their bytes, and lets the user pick one in a framed, scrolling list box on the
// right half of the screen with the mouse or the arrow keys. Names and paths are kept
// whole however long; only the display lines are cut to their 39 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct FileEntry {
  std::string name;        // as the directory search found it, never cut
  std::int32_t size = 0;   // bytes
  std::uint16_t date = 0;  // DOS date: bits 15-9 year - 1980, 8-5 month, 4-0 day
  std::uint16_t time = 0;  // DOS time: bits 15-11 hours, 10-5 minutes
};

constexpr int MAX_FILES = 200;     // slots of the file table
constexpr int DISPLAY_WIDTH = 39;  // characters of a display line

// Filled by every call of choose_file; slots in the order the search found them.
extern std::array<FileEntry, MAX_FILES> file_table;
extern std::array<std::int16_t, MAX_FILES> file_order;    // slot of the i-th name
extern std::array<std::string, MAX_FILES> display_lines;  // line i: the i-th name

extern std::string last_pattern;  // empty at start
extern std::int16_t last_choice;  // position in name order, 0 at start

// Lets the user choose among the files matching pattern ("*.atr", "C:\MAPS\*.ATR").
// Returns the chosen file's position in name order and its path in result, or -1 with
// result empty when nothing matched, 200 or more files matched, or the user quit.
int choose_file(const std::string& pattern, std::string& result);

// Fills file_table from the directory search; a pattern without '.' searches NAME.*,
// an empty one every file. Files of 2^31 bytes or more are passed over. When all 200
// slots fill, warns and waits for a key. Returns the number of filled slots.
int search_files(const std::string& pattern);

// The list box over display lines 0..count-1 framed at columns left..left+width-1 and
// rows top..top+height-1, opening on last_choice. Returns the chosen position with its
// display line in result, or -1 with result empty when the user quits.
int select_from_list(int left, int top, int width, int height, int count, std::string& result);

// Display line of one file: name part, extension, size, date and time.
std::string format_display_line(const FileEntry& entry);
