// The text entry box: one typed line in a small box on the graphics screen, with two
// labels above it, Backspace, Enter to end and Esc to cancel. Alt+F leaves graphics for
// the file chooser on what has been typed, then starts graphics again.
#pragma once

#include <cstdint>

#include "graphics/font.h"

constexpr int TEXT_ENTRY_SIZE = 100;  // bytes of the caller's text: 99 characters and a NUL

// text: TEXT_ENTRY_SIZE bytes. save_area: width x height bytes, used when save is 1
// (the rectangle is saved and painted colour 0 first) and restore is 1 (put back on
// Enter or Esc). A colour outside 0..255 draws in 191. Returns the count typed on Enter,
// 0 on Esc, and after Alt+F the file chooser's position, or 0 when nothing was chosen.
int enter_text(char* text, std::uint8_t* save_area, const char* label1, const char* label2, int x,
               int y, int width, int height, int save, int restore, const GlyphSet& glyphs,
               int colour);
