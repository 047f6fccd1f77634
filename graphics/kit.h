// The graphics kit: the one way to video modes, pixels, the DAC and the pointer.
// Coordinates are (x, y) pixels from the top left; colours are palette indices.
// Callers check coordinates against the screen before point, draw_to, read_pixel and
// the block operations (out-of-screen pixels are ignored here, never an error).
#pragma once

#include <cstdint>

namespace kit {

constexpr int TEXT_MODE = 3;

int get_mode();                       // mode in force (3 = 80x25 colour text)
void set_mode(int mode);              // sets and clears the mode; -1 adopts the mode in force
int svga_start(int method);           // 0 or more: go on; negative: failure
bool test_mode(int mode, int pages);  // true when the mode can be set
void reset();                         // text screen cleared, cursor top left

// Mode geometry of the kit's mode numbers (false for an unknown mode).
bool mode_size(int mode, int& width, int& height);

void load_dac(int first, int count, const std::uint8_t* rgb);  // 3 bytes each, 6-bit
void read_dac(int first, int count, std::uint8_t* rgb);        // the same, back

void set_colour(int colour);
void point(int x, int y);
void move_to(int x, int y);
void draw_to(int x, int y);  // line from the graphics cursor, both ends included
int read_pixel(int x, int y);

// Rectangle x1..x2, y1..y2 (inclusive) to and from a buffer, row after row.
void get_block(std::uint8_t* buffer, int x1, int x2, int y1, int y2);
void put_block(const std::uint8_t* buffer, int x1, int x2, int y1, int y2);

int mouse_init();            // negative: no mouse; else button count. Hidden, fitted to the mode
void mouse_visible(int on);  // 1 show, 0 hide
void mouse_limits(int xmin, int xmax, int ymin, int ymax);
void mouse_position(int& x, int& y, int& buttons);
int mouse_releases(int code, int& x, int& y);  // code -(b+1) for button b
void mouse_move(int x, int y);
void mouse_speed(int h, int v);

}  // namespace kit
