// Bytes from the user's terminal to PC keys and mouse events. A byte-driven state machine
// (ground, ESC, CSI, SS3): a CSI sequence ends at a byte 0x40-0x7E and one we do not know
// is swallowed whole; a lone ESC becomes Esc once no byte has followed it for a short
// while; ESC before a letter is Alt+letter (the Meta prefix). xterm mouse reports come in
// SGR form (CSI < b;x;y M/m) or the legacy CSI M form.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct TerminalEvent {
  enum Kind { KEY_CHAR, KEY_EXTENDED, MOUSE_MOVE, MOUSE_PRESS, MOUSE_RELEASE, MOUSE_RELEASE_ALL };
  Kind kind = KEY_CHAR;
  int code = 0;          // KEY_CHAR: 1-255; KEY_EXTENDED: scan code; MOUSE_PRESS/RELEASE: button
  int col = 0, row = 0;  // MOUSE_MOVE: the cell, from 0
};

class TerminalDecoder {
 public:
  static constexpr int ESC_TIMEOUT_MS = 30;

  // One byte that arrived at now_ms (any clock in milliseconds); appends what it completes.
  void feed(unsigned char byte, long long now_ms, std::vector<TerminalEvent>& out);
  // A lone ESC older than the timeout becomes Esc.
  void expire(long long now_ms, std::vector<TerminalEvent>& out);
  // Milliseconds until expire has work to do, -1 when no ESC waits.
  int wait_ms(long long now_ms) const;

 private:
  enum State { GROUND, ESCAPE, CSI, CSI_LINUX_FKEY, SS3, LEGACY_MOUSE, UTF8 };
  void ground(unsigned char byte, std::vector<TerminalEvent>& out);
  void end_csi(unsigned char final_byte, std::vector<TerminalEvent>& out);
  void mouse(int b, int x, int y, bool release, std::vector<TerminalEvent>& out);

  State state_ = GROUND;
  long long esc_time_ = 0;
  std::string params_;  // parameter and intermediate bytes of the CSI in progress
  bool params_overflow_ = false;
  unsigned char legacy_[3] = {0, 0, 0};
  int legacy_count_ = 0;
  char32_t utf8_value_ = 0;
  int utf8_left_ = 0;
};

// The code page 437 character for a Unicode character, 0 when it has none.
unsigned char unicode_to_cp437(char32_t c);

}  // namespace platform
