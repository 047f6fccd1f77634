// The user's terminal while the program runs: keys read raw (echo and line mode off,
// output processing and signal keys left on), xterm mouse reporting switched on only
// while the program polls in text mode, and one restore that puts everything back.
// The text screen goes to stdout when it is a terminal, else to the controlling terminal
// (/dev/tty) when stdin is one; otherwise nothing is drawn.
#pragma once

#include <string_view>

namespace platform {

// Raw mode on stdin when it is our terminal (and we are in its foreground); installs the
// SIGTSTP/SIGCONT handlers that put the terminal back while stopped and re-enter after.
void terminal_enter();

// Modes back, mouse reporting off, colours reset, cursor shown. write(2) and tcsetattr
// only: safe from a signal handler and safe to call twice.
void terminal_restore();

// Whether there is a terminal to draw the text screen on.
bool terminal_output_is_tty();

// Flushes stdout first so the bytes land after what the program printed. Nothing is
// written when there is no terminal to draw on.
void terminal_write(std::string_view bytes);

void terminal_mouse_reporting(bool on);

// The terminal's size in cells (80 x 25 when it cannot be asked).
void terminal_size(int& cols, int& rows);

// Reads what is waiting on stdin without blocking, or after waiting up to timeout_ms
// (0: do not wait, negative: until input). Returns the number of bytes, 0 when none.
// After end of input stdin is left alone (never polled again, so never busy).
int terminal_read(unsigned char* buffer, int size, int timeout_ms);

// True once stdin has reached its end (or failed): no key can come from it any more.
bool terminal_input_ended();

// True once after each continue from a stop: the terminal has to be drawn whole again.
bool terminal_take_repaint();

// The descriptor to wait on for keys, -1 once input has ended.
int terminal_input_fd();

}  // namespace platform
