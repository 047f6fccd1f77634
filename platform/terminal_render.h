// The emulated 80x25 text screen drawn in the user's terminal: each changed cell at its
// absolute position, CGA attributes as the 16 terminal colours, code page 437 as UTF-8.
// The console cursor is saved before and restored after, so that ordinary stdout output
// carries on where it was, as on the PC where direct screen writes never moved it.
#pragma once

#include <array>
#include <string>

#include "platform/screen_state.h"

namespace platform {

using TextGrid = std::array<std::array<TextCell, TEXT_COLS>, TEXT_ROWS>;

// The SGR sequence for a CGA attribute (background high nibble, foreground low nibble).
std::string attribute_sgr(unsigned char attr);

// Bytes that bring the terminal from showing `shown` to showing `cells`; only cells
// inside a terminal of term_cols x term_rows are drawn, and `shown` is updated to what
// was drawn. Empty when nothing changed.
std::string render_text_changes(TextGrid& shown, const TextGrid& cells, int term_cols,
                                int term_rows);

// Clears the terminal and homes the cursor, as the kit's reset does to the text screen.
constexpr const char* TERMINAL_CLEAR = "\033[0m\033[2J\033[H";

}  // namespace platform
