/*
 * Builds the escape sequences that bring a terminal's text screen up to date, without writing them
 * itself. render_text_changes compares the grid last shown with the wanted one, draws just the
 * differing cells and records them in the shown grid, so the caller must send the returned bytes
 * or the two fall out of step.
 */
#include "platform/terminal_render.h"

#include <algorithm>

#include "host/text_encoding.h"

namespace platform {

namespace {

// CGA colour order (blue before red) to ANSI colour order (red before blue).
constexpr int CGA_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

}  // namespace

std::string attribute_sgr(unsigned char attr) {
  // 0x1E has the bright bit, so it gives 93 on 44: yellow on blue.
  int fg = ((attr & 0x08) ? 90 : 30) + CGA_TO_ANSI[attr & 0x07];
  int bg = ((attr & 0x80) ? 100 : 40) + CGA_TO_ANSI[(attr >> 4) & 0x07];
  std::string s = "\033[0;";
  append_number(s, fg);
  s += ';';
  append_number(s, bg);
  s += 'm';
  return s;
}

std::string render_text_changes(TextGrid& shown, const TextGrid& cells, int term_cols,
                                int term_rows) {
  std::string out;
  const int rows = std::min(TEXT_ROWS, term_rows);
  const int cols = std::min(TEXT_COLS, term_cols);
  // Matches no attribute, so the first drawn cell sets its colours; later cells send them only on
  // a change, even across rows.
  int current_attr = -1;
  for (int r = 0; r < rows; ++r) {
    int c = 0;
    while (c < cols) {
      auto differs = [&](int k) {
        return shown[r][k].ch != cells[r][k].ch || shown[r][k].attr != cells[r][k].attr;
      };
      if (!differs(c)) {
        ++c;
        continue;
      }
      if (out.empty()) out = "\0337";  // save the console cursor
      out += "\033[";
      append_number(out, r + 1);
      out += ';';
      append_number(out, c + 1);
      out += 'H';
      // The terminal's cursor advances by itself, so one position serves a whole run of changed
      // cells.
      for (; c < cols && differs(c); ++c) {
        const TextCell& cell = cells[r][c];
        if (cell.attr != current_attr) {
          out += attribute_sgr(cell.attr);
          current_attr = cell.attr;
        }
        char32_t u = host::cp437_to_unicode(cell.ch);
        // A control character would act on the terminal instead of showing, so a space stands in
        // for it.
        host::append_utf8(out, u < 0x20 || u == 0x7F ? U' ' : u);
        shown[r][c] = cell;
      }
    }
  }
  if (!out.empty()) out += "\033[0m\0338";  // colours off, the console cursor back
  return out;
}

}  // namespace platform
