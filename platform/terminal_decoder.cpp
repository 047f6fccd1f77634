/*
 * Decodes terminal input one byte at a time, so a sequence may be split over several reads. feed
 * dispatches on state_, and the helpers append finished events to the caller's vector; a byte that
 * breaks off a sequence is often fed again from the ground state, so that it isn't lost. A lone
 * ESC can't be told from the start of a sequence until time passes, so the caller should sleep no
 * longer than wait_ms says and then call expire. Both must get times from the same clock as feed.
 */
#include "platform/terminal_decoder.h"

#include <array>
#include <cctype>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "host/text_encoding.h"

namespace platform {

namespace {

constexpr std::size_t MAX_PARAMS = 32;  // longer CSI sequences are swallowed unread

void push_char(std::vector<TerminalEvent>& out, int c) {
  out.push_back({TerminalEvent::KEY_CHAR, c, 0, 0});
}

void push_extended(std::vector<TerminalEvent>& out, int scan) {
  out.push_back({TerminalEvent::KEY_EXTENDED, scan, 0, 0});
}

// Numeric parameters of a CSI: "1;5" gives {1, 5}; an empty field gives 0.
std::vector<int> numbers(const std::string& text) {
  std::vector<int> n{0};
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Digits stop counting once the value has six of them, so a long run can't overflow the int;
      // the largest result is 999999.
      if (n.back() < 100000) n.back() = n.back() * 10 + (c - '0');
    } else if (c == ';') {
      n.push_back(0);
    }
  }
  return n;
}

// CSI n ~ keys.
int tilde_key(int n) {
  // The numbers have a gap at 16, hence two ranges for the function keys: 15 is F5 and 17 is F6.
  switch (n) {
    case 1:
    case 7:
      return SCAN_HOME;
    case 2:
      return SCAN_INS;
    case 3:
      return SCAN_DEL;
    case 4:
    case 8:
      return SCAN_END;
    case 5:
      return SCAN_PGUP;
    case 6:
      return SCAN_PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return SCAN_F1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return SCAN_F1 + 5 + (n - 17);
    default:
      return 0;
  }
}

// Final letters shared by CSI and SS3: arrows, Home, End, F1-F4.
int letter_key(unsigned char c) {
  switch (c) {
    case 'A':
      return SCAN_UP;
    case 'B':
      return SCAN_DOWN;
    case 'C':
      return SCAN_RIGHT;
    case 'D':
      return SCAN_LEFT;
    case 'H':
      return SCAN_HOME;
    case 'F':
      return SCAN_END;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return SCAN_F1 + (c - 'P');
    default:
      return 0;
  }
}

}  // namespace

unsigned char unicode_to_cp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
  // Built once, on the first character outside printable ASCII.
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = host::cp437_to_unicode(static_cast<unsigned char>(i));
    return t;
  }();
  // Searches only the upper half, so control characters, and the symbols the code page shows in
  // their places, give 0.
  for (int i = 0x80; i < 256; ++i) {
    if (table[i] == c) return static_cast<unsigned char>(i);
  }
  return 0;
}

void TerminalDecoder::feed(unsigned char byte, long long now_ms, std::vector<TerminalEvent>& out) {
  switch (state_) {
    case GROUND:
      if (byte == 0x1B) {
        state_ = ESCAPE;
        esc_time_ = now_ms;
      } else {
        ground(byte, out);
      }
      return;
    case ESCAPE:
      if (byte == '[') {
        state_ = CSI;
        params_.clear();
        params_overflow_ = false;
      } else if (byte == 'O') {
        state_ = SS3;
      } else if (byte == 0x1B) {
        // The first ESC is now known to be a key of its own; the second may still start a
        // sequence, so its wait begins afresh.
        push_char(out, CHAR_ESC);
        esc_time_ = now_ms;
      } else if (std::isalpha(byte)) {
        state_ = GROUND;
        push_extended(out, letter_scan_code(static_cast<char>(byte)));
      } else {
        state_ = GROUND;
        push_char(out, CHAR_ESC);
        // The state is GROUND by now, so this call treats the byte as ordinary input and can't
        // recurse again.
        feed(byte, now_ms, out);
      }
      return;
    case CSI:
      // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E. Without this test the second
      // '[' would count as a final byte and the letter would be typed.
      if (byte == '[' && params_.empty()) {
        state_ = CSI_LINUX_FKEY;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        // Set before end_csi, which may move on to LEGACY_MOUSE.
        state_ = GROUND;
        end_csi(byte, out);
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() < MAX_PARAMS) {
          params_.push_back(static_cast<char>(byte));
        } else {
          // Reading goes on to the final byte, so the rest of a long sequence doesn't come out as
          // typed characters.
          params_overflow_ = true;
        }
      } else {
        // A control byte cannot be part of a key sequence: drop what we have.
        state_ = GROUND;
        // An ESC may begin a new sequence, so it alone is not dropped.
        if (byte == 0x1B) feed(byte, now_ms, out);
      }
      return;
    case CSI_LINUX_FKEY:
      state_ = GROUND;
      if (byte >= 'A' && byte <= 'E') push_extended(out, SCAN_F1 + (byte - 'A'));
      return;
    case SS3:
      if ((byte >= '0' && byte <= '9') || byte == ';') return;  // modifiers, ignored
      state_ = GROUND;
      if (byte == 'M') {
        push_char(out, CHAR_ENTER);  // keypad Enter
      } else if (int scan = letter_key(byte)) {
        push_extended(out, scan);
      }
      return;
    case LEGACY_MOUSE:
      legacy_[legacy_count_++] = byte;
      if (legacy_count_ == 3) {
        state_ = GROUND;
        // Each byte is sent with 32 added: 0x20 0x21 0x21 is a left press in the top left cell. A
        // release has 3 in the low bits and doesn't name its button.
        int b = legacy_[0] - 32;
        mouse(b, legacy_[1] - 32, legacy_[2] - 32, (b & 3) == 3, out);
      }
      return;
    case UTF8:
      // The character was cut short: it is dropped, but this byte is decoded in its own right.
      if ((byte & 0xC0) != 0x80) {
        state_ = GROUND;
        feed(byte, now_ms, out);
        return;
      }
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_left_ == 0) {
        state_ = GROUND;
        if (unsigned char c = unicode_to_cp437(utf8_value_)) push_char(out, c);
      }
      return;
  }
}

void TerminalDecoder::ground(unsigned char byte, std::vector<TerminalEvent>& out) {
  if (byte == '\r' || byte == '\n') {
    push_char(out, CHAR_ENTER);
  } else if (byte == 0x7F) {
    push_char(out, CHAR_BACKSPACE);  // terminals send DEL for the Backspace key
  } else if (byte >= 1 && byte < 0x80) {
    push_char(out, byte);
  } else if ((byte & 0xE0) == 0xC0 || (byte & 0xF0) == 0xE0 || (byte & 0xF8) == 0xF0) {
    // The lead byte gives the number of bytes to follow and the top bits of the value: 0xC3 leaves
    // 3 with one to come, and 0xA9 makes that 0xE9. Byte 0, stray continuation bytes and 0xF8
    // upwards match no branch and are ignored.
    utf8_left_ = (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : 3;
    utf8_value_ = byte & (0x3F >> utf8_left_);
    state_ = UTF8;
  }
}

void TerminalDecoder::end_csi(unsigned char final_byte, std::vector<TerminalEvent>& out) {
  if (params_overflow_) return;
  char marker = params_.empty() ? 0 : params_[0];
  if (marker == '<' && (final_byte == 'M' || final_byte == 'm')) {
    std::vector<int> n = numbers(params_.substr(1));
    // "<0;10;5M" is a left press at column 9, row 4, counted from 0; a report without exactly
    // three numbers is dropped.
    if (n.size() == 3) mouse(n[0], n[1], n[2], final_byte == 'm', out);
    return;
  }
  if (marker == '<' || marker == '=' || marker == '>' || marker == '?') return;
  // The legacy report carries its three bytes after the final 'M', so they must be collected
  // before a key can be read again.
  if (final_byte == 'M' && params_.empty()) {
    state_ = LEGACY_MOUSE;
    legacy_count_ = 0;
    return;
  }
  std::vector<int> n = numbers(params_);
  if (final_byte == '~') {
    // Only the first number names the key, so "3;5~" is still Del.
    if (int scan = tilde_key(n[0])) push_extended(out, scan);
  } else if (final_byte == 'Z') {
    push_extended(out, 0x0F);  // Shift+Tab
  } else if (int scan = letter_key(final_byte)) {
    push_extended(out, scan);  // modifiers (CSI 1;5A) give the plain key
  }
}

void TerminalDecoder::mouse(int b, int x, int y, bool release, std::vector<TerminalEvent>& out) {
  if (b & 64) return;  // wheel
  int col = x > 0 ? x - 1 : 0;
  int row = y > 0 ? y - 1 : 0;
  // The move goes out before the button event, which carries no position of its own.
  out.push_back({TerminalEvent::MOUSE_MOVE, 0, col, row});
  if (b & 32) return;  // motion only
  int which = b & 3;
  // No button is named here, so the only sure reading is that none is held.
  if (which == 3) {
    out.push_back({TerminalEvent::MOUSE_RELEASE_ALL, 0, 0, 0});
    return;
  }
  static constexpr int BUTTONS[3] = {LEFT_BUTTON, MIDDLE_BUTTON, RIGHT_BUTTON};
  out.push_back(
      {release ? TerminalEvent::MOUSE_RELEASE : TerminalEvent::MOUSE_PRESS, BUTTONS[which], 0, 0});
}

void TerminalDecoder::expire(long long now_ms, std::vector<TerminalEvent>& out) {
  if (state_ == ESCAPE && now_ms - esc_time_ >= ESC_TIMEOUT_MS) {
    state_ = GROUND;
    push_char(out, CHAR_ESC);
  }
}

int TerminalDecoder::wait_ms(long long now_ms) const {
  if (state_ != ESCAPE) return -1;
  // With an ESC at 100 and the time now 110, 20 ms are left; an overdue one gives 0, not a
  // negative number that would read as no wait.
  long long left = esc_time_ + ESC_TIMEOUT_MS - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace platform
