// The status strip's font: 5 x 7 glyphs of printable ASCII, apart from the emulated
// screen's own font so that the strip never looks like part of the program's picture.
#pragma once

#include <cstdint>

namespace platform {

constexpr int STRIP_GLYPH_COLUMNS = 5;  // pixels
constexpr int STRIP_GLYPH_ROWS = 8;     // the last one for descenders only
constexpr int STRIP_CELL_WIDTH = 6;     // pixels a character advances
constexpr int STRIP_LINE_HEIGHT = 9;

// True when the glyph of code has its pixel (column, row) lit; codes without a glyph
// are blank.
bool strip_glyph_lit(char code, int column, int row);

}  // namespace platform
