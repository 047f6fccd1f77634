// The polled pointer: mouse and keyboard as one input. Positions are row first (y, x),
// pixels in graphics modes and cells in text mode.
#pragma once

#include <cstdint>

extern std::int16_t has_mouse;      // 4 once the start-up started the mouse
extern std::int16_t pointer_scale;  // kept as a stored value: the driver works in pixels

constexpr int POINTER_SPEED = 16;

// Key codes returned by pointer_poll.
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_UP = 0x4800;
constexpr int KEY_DOWN = 0x5000;
constexpr int KEY_LEFT = 0x4B00;
constexpr int KEY_RIGHT = 0x4D00;

std::int16_t pointer_start(int scale);  // negative: no mouse, else the button count
// Fills the flags and position; returns 0, a character, or an extended key's scan x 256.
int pointer_poll(int& right, int& left, int& y, int& x);
void pointer_place(int y, int x);
void pointer_xrange(int lo, int hi);
void pointer_yrange(int lo, int hi);
void pointer_releases(int button, int& count);  // button 0 left, 1 right
