// Drawing primitives: every shape of every screen, bounded by the screen size and put
// pixel by pixel (fill_rect excepted). Nothing is drawn in exclusive-or mode: the
// crosshair and the rubber band store what they cover and put it back.
#pragma once

#include <array>
#include <cstdint>

constexpr int crosshair_light = 255;
constexpr int crosshair_dark = 16;

extern std::array<std::uint8_t, 20> crosshair_buffer;  // one arm-5 crosshair

void put_pixel(int x, int y, int colour);
std::uint8_t get_pixel(int x, int y);
void fill_rect(int colour, int x, int y, int w, int h);
void draw_box(int x, int y, int colour, int w, int h);
void draw_line(int x1, int y1, int x2, int y2, int colour);
int draw_crosshair(int x, int y, int arm, std::uint8_t* save);
void erase_crosshair(int x, int y, int arm, const std::uint8_t* save);
// Moves a drawn crosshair from (at_x, at_y) to (x, y) when the two differ.
void follow_with_crosshair(int& at_x, int& at_y, int x, int y, int arm, std::uint8_t* save);
void draw_band(int x, int y, int w, int h, std::uint8_t* save);
void erase_band(int x, int y, int w, int h, const std::uint8_t* save);
