// The hardware state of the emulated PC: video mode, the 8-bit framebuffer, the DAC,
// the 80x25 text screen and the console cursor. The graphics kit and the text-screen
// services write it; a backend shows it. Drawing only marks it dirty.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr int MAX_WIDTH = 1024;  // pixels
constexpr int MAX_HEIGHT = 768;  // pixels
constexpr int TEXT_COLS = 80;    // cells
constexpr int TEXT_ROWS = 25;    // cells
constexpr int TEXT_MODE = 3;     // 80x25 colour text

struct TextCell {
  std::uint8_t ch = ' ';     // code page 437
  std::uint8_t attr = 0x07;  // background high nibble, foreground low nibble
  bool operator==(const TextCell&) const = default;
};

struct ScreenState {
  int mode = TEXT_MODE;             // kit mode number in force
  int width = 0;                    // pixels of the graphics mode in force; 0 in text mode
  int height = 0;                   // pixels
  std::uint8_t colour_mask = 0xFF;  // 0x0F in the 16-colour (planar) modes
  // Row stride = width. No initializer: the one state is in static storage, so it starts
  // as zeros, and its pages are faulted in only as far as a mode uses them.
  std::array<std::uint8_t, MAX_WIDTH * MAX_HEIGHT> fb;
  std::array<std::array<std::uint8_t, 3>, 256> dac{};     // 6-bit R, G, B
  std::array<std::array<TextCell, TEXT_COLS>, TEXT_ROWS> text{};
  int cursor_row = 0;  // console cursor, cells
  int cursor_col = 0;
  bool fb_dirty = false;  // framebuffer or DAC changed since the last present
  bool text_dirty = false;

  // Made at run time (not constant-initialized), so that the state lies in zero-filled
  // storage instead of as 800 KB of the executable's initialized data.
  ScreenState();

  bool graphics() const { return mode != TEXT_MODE; }
  std::uint8_t* row(int y) { return fb.data() + static_cast<std::size_t>(y) * width; }
};

ScreenState& screen();

// 6-bit DAC value to 8 bits, shared by the window and the PNG snapshots.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Clears the text screen to blanks in attribute 07h and homes the console cursor.
void clear_text_screen();

}  // namespace platform
