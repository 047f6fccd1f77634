// The PC keyboard as the DOS console delivered it: characters 1-255 as themselves,
// extended keys as 0 followed by the scan code.
#pragma once

namespace platform {

// Scan codes of the extended keys.
enum ScanCode : int {
  SCAN_UP = 0x48,
  SCAN_DOWN = 0x50,
  SCAN_LEFT = 0x4B,
  SCAN_RIGHT = 0x4D,
  SCAN_HOME = 0x47,
  SCAN_END = 0x4F,
  SCAN_PGUP = 0x49,
  SCAN_PGDN = 0x51,
  SCAN_INS = 0x52,
  SCAN_DEL = 0x53,
  SCAN_F1 = 0x3B,
  SCAN_F10 = 0x44,
};

// Codes of the keys that deliver a control character of their own.
enum KeyChar : int {
  CHAR_BACKSPACE = 8,
  CHAR_TAB = 9,
  CHAR_ENTER = 13,
  CHAR_ESC = 27,
};

// PC scan code of a letter key (Alt+letter gives 0 then this), 0 for a non-letter.
constexpr int letter_scan_code(char letter) {
  // The letter keys in QWERTY order of the PC keyboard's rows, with each row's first code.
  constexpr struct {
    const char* row;
    int first;
  } rows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
  const char c = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
  for (const auto& r : rows) {
    for (int i = 0; r.row[i]; ++i) {
      if (r.row[i] == c) return r.first + i;
    }
  }
  return 0;
}

bool key_waiting();  // a key test (never waits); true when a key code is queued
// Waits (stepping input) until a code is queued and takes it; stdout is flushed before
// the wait, so that a question is seen however stdout is buffered.
int read_key();

// From a backend: one character code, or an extended key as 0 then its scan code.
void key_push_char(int code);
void key_push_extended(int scan);
void key_clear();
bool keys_queued();  // without an input step, for backends

}  // namespace platform
