// Bitmap text: one built-in font of 10 x 25 glyphs, drawn pixel by pixel through
// put_pixel and reduced by an integer divisor, so text looks the same in every mode.
#pragma once

#include <array>
#include <cstdint>

constexpr int GLYPH_COLUMNS = 10;  // bit 9 of a row word is the leftmost column
constexpr int GLYPH_ROWS = 25;     // row 0 at the top
constexpr int GLYPH_PITCH = 15;    // pixels from one character to the next at divisor 1

using Glyph = std::array<std::uint16_t, GLYPH_ROWS>;
using GlyphSet = std::array<Glyph, 128>;  // codes 0..127; glyph n starts at byte 50 n

static_assert(sizeof(GlyphSet) == 6400);

extern const GlyphSet GlyphTable;

// Draws text with its first cell's top-left corner at (x, y). Divisor d keeps the glyph
// rows that are multiples of d and merges d columns into one; the pen advances 15 / d.
// Codes 128..255 draw nothing but advance; a divisor below 1 draws nothing.
void draw_text(int colour, int x, int y, const char* text, int d, const GlyphSet& glyphs);
