// Screen save and restore: row runs copied between the screen and memory, and the
// rectangle save (saving and painting in one pass) and restore built on them.
#pragma once

#include <array>
#include <cstdint>

// Scratch row of the fill colour while save_rect paints (the widest screen).
extern std::array<std::uint8_t, 1024> row_buffer;

// Pixels x1..x2 of row y, one byte each. A run not wholly on the screen is refused as a
// whole: nothing is read or written. write_row returns 1 when written, -1 when refused.
void read_row(int x1, int x2, int y, std::uint8_t* buffer);
int write_row(int x1, int x2, int y, const std::uint8_t* buffer);

// The w x h rectangle at (x, y), row i at byte i * w of the caller's buffer. save_rect
// saves each row and paints it in the fill colour; rows refused by the bounds test are
// neither saved nor painted and their part of the buffer is left as it was.
void save_rect(int fill, std::uint8_t* buffer, int x, int y, int w, int h);
void restore_rect(const std::uint8_t* buffer, int x, int y, int w, int h);
