// Text through put_pixel: every set bit of every kept glyph row is one pixel, so clipping
// is the primitives' per-pixel clipping and text off the edge is cut there.
#include "graphics/font.h"

#include "graphics/draw.h"

void draw_text(int colour, int x, int y, const char* text, int d, const GlyphSet& glyphs) {
  if (text == nullptr || d < 1) return;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto code = static_cast<unsigned char>(*p);
    if (code < glyphs.size()) {
      const Glyph& glyph = glyphs[code];
      for (int j = 0; j < GLYPH_ROWS; j += d) {
        for (int k = 0; k < GLYPH_COLUMNS; ++k) {
          if ((glyph[j] >> (GLYPH_COLUMNS - 1 - k)) & 1) put_pixel(x + k / d, y + j / d, colour);
        }
      }
    }
    x += GLYPH_PITCH / d;
  }
}
