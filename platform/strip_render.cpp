/*
 * Draws the strip and the help box straight into pixel buffers that the caller owns. Both wrap the
 * buffer in a Canvas, fill the background first and put text over it with the strip font. Canvas
 * clips at the buffer's edges, while the two drawing functions decide what to leave out when room
 * runs short.
 */
#include "platform/strip_render.h"

#include <algorithm>

#include "platform/strip_font.h"

namespace platform {

namespace {

constexpr std::uint32_t STRIP_BACKGROUND = 0xFF202428;
constexpr std::uint32_t WHERE_INK = 0xFFF0F0F0;
constexpr std::uint32_t HINT_INK = 0xFFA8D0FF;
constexpr std::uint32_t HELP_BACKGROUND = 0xFF101418;
constexpr std::uint32_t HELP_INK = 0xFFF0F0F0;
constexpr std::uint32_t HELP_FRAME = 0xFFA8D0FF;
constexpr int MARGIN = 3;  // pixels left of the text and above the first line

struct Canvas {
  std::uint32_t* pixels;
  int width, height;

  // The one place that writes pixels; its bounds test lets fill and text run over an edge without
  // touching other memory.
  void put(int x, int y, std::uint32_t c) const {
    if (x >= 0 && y >= 0 && x < width && y < height) {
      pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
  }
  void fill(int x, int y, int w, int h, std::uint32_t c) const {
    for (int r = y; r < y + h; ++r) {
      for (int col = x; col < x + w; ++col) put(col, r, c);
    }
  }
  // Text from (x, y) to the right edge, cut where it no longer fits; returns the x after it.
  int text(int x, int y, const std::string& s, std::uint32_t ink) const {
    for (const char ch : s) {
      // Only the five glyph columns must fit, not the gap after them: from x = 0 a width of 11
      // still takes two characters.
      if (x + STRIP_GLYPH_COLUMNS > width) break;
      for (int r = 0; r < STRIP_GLYPH_ROWS; ++r) {
        for (int c = 0; c < STRIP_GLYPH_COLUMNS; ++c) {
          if (strip_glyph_lit(ch, c, r)) put(x + c, y + r, ink);
        }
      }
      x += STRIP_CELL_WIDTH;
    }
    return x;
  }
};

}  // namespace

void draw_strip(const StatusText& text, const std::uint32_t lut[256], std::uint32_t* pixels,
                int width) {
  const Canvas canvas{pixels, width, STRIP_ROWS};
  canvas.fill(0, 0, width, STRIP_ROWS, STRIP_BACKGROUND);
  canvas.text(MARGIN, MARGIN, text.where, WHERE_INK);
  canvas.text(MARGIN, MARGIN + STRIP_LINE_HEIGHT, text.hint, HINT_INK);
  int x = MARGIN;
  // The third line starts at row 21 and its eight glyph rows end at 28, inside STRIP_ROWS.
  const int y = MARGIN + 2 * STRIP_LINE_HEIGHT;
  for (const LegendEntry& e : text.legend) {
    // Counts two cells besides the label, a little more than is drawn: three characters need 30
    // pixels and use 26. An entry that doesn't fit ends the legend, so no label is cut short.
    const int need = STRIP_CELL_WIDTH * (2 + static_cast<int>(e.label.size()));
    if (x + need > width) break;
    canvas.fill(x, y, STRIP_CELL_WIDTH, STRIP_GLYPH_ROWS, lut[e.colour]);
    x = canvas.text(x + STRIP_CELL_WIDTH + 2, y, e.label, WHERE_INK) + STRIP_CELL_WIDTH;
  }
}

void draw_help(const std::vector<std::string>& lines, std::uint32_t* pixels, int width,
               int height) {
  const Canvas canvas{pixels, width, height};
  std::size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  // The four margins are two on each side: a longest line of 20 characters gives 132 pixels, or
  // the picture's width if that is less.
  const int box_w = std::min(width, static_cast<int>(longest) * STRIP_CELL_WIDTH + 4 * MARGIN);
  const int box_h =
      std::min(height, static_cast<int>(lines.size()) * STRIP_LINE_HEIGHT + 4 * MARGIN);
  const int x0 = (width - box_w) / 2, y0 = (height - box_h) / 2;
  canvas.fill(x0, y0, box_w, box_h, HELP_FRAME);
  canvas.fill(x0 + 1, y0 + 1, box_w - 2, box_h - 2, HELP_BACKGROUND);
  int y = y0 + 2 * MARGIN;
  for (const std::string& l : lines) {
    // Matters when the picture's height limited the box: lines that would cross its lower edge are
    // left out.
    if (y + STRIP_GLYPH_ROWS > y0 + box_h) break;
    canvas.text(x0 + 2 * MARGIN, y, l, HELP_INK);
    y += STRIP_LINE_HEIGHT;
  }
}

}  // namespace platform
