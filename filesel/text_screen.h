// The four operations of the 80x25 text screen that the file chooser draws with: text
// into consecutive cells, a double-line frame, and the video BIOS's window blank and
// scroll. Columns 0-79 and rows 0-24, inclusive bounds; cells outside are not written.
#pragma once

#include <cstdint>
#include <string_view>

// Writes text from (column, row) in the attribute, running on into the next row past
// column 79. A tab writes 5 spaces; other characters below 20h write nothing and do
// not move the output cell. width 0 is no limit; otherwise each character written or
// skipped uses 1 unit, a tab 5, and writing stops when the units are used up.
void put_text(int column, int row, int width, std::uint8_t attribute, std::string_view text);

// Code page 437 double lines around columns left..right of rows top..bottom.
void draw_double_frame(int left, int right, int top, int bottom, std::uint8_t attribute);

// Blanks columns left..right of rows top..bottom to spaces in the attribute.
void clear_text_window(int left, int right, int top, int bottom, std::uint8_t attribute);

enum class ScrollDirection { up, down };

// Moves the rows of the window up or down by lines; the rows that come free are blank
// in the attribute. lines 0, or as many as the window has rows, blanks the window.
void scroll_text_window(ScrollDirection direction, int lines, int left, int right, int top,
                        int bottom, std::uint8_t attribute);
