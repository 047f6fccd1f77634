#include "platform/window_keys.h"

#include <SDL_scancode.h>

#include <array>

#include "platform/keyboard.h"

namespace platform {

namespace {

enum Role {
  LETTER,    // text input gives the character; Alt gives 0 + scan, Ctrl a control code
  CONTROL,   // the key is a character of its own (Enter, Esc, Backspace, Tab)
  EXTENDED,  // 0 + scan
};

struct KeyEntry {
  SDL_Scancode sdl;
  int pc_scan;
  Role role;
  int character;  // CONTROL keys: the character they give
};

constexpr std::array<KeyEntry, 51> KEY_TABLE{{
    {SDL_SCANCODE_A, 0x1E, LETTER, 0},
    {SDL_SCANCODE_B, 0x30, LETTER, 0},
    {SDL_SCANCODE_C, 0x2E, LETTER, 0},
    {SDL_SCANCODE_D, 0x20, LETTER, 0},
    {SDL_SCANCODE_E, 0x12, LETTER, 0},
    {SDL_SCANCODE_F, 0x21, LETTER, 0},
    {SDL_SCANCODE_G, 0x22, LETTER, 0},
    {SDL_SCANCODE_H, 0x23, LETTER, 0},
    {SDL_SCANCODE_I, 0x17, LETTER, 0},
    {SDL_SCANCODE_J, 0x24, LETTER, 0},
    {SDL_SCANCODE_K, 0x25, LETTER, 0},
    {SDL_SCANCODE_L, 0x26, LETTER, 0},
    {SDL_SCANCODE_M, 0x32, LETTER, 0},
    {SDL_SCANCODE_N, 0x31, LETTER, 0},
    {SDL_SCANCODE_O, 0x18, LETTER, 0},
    {SDL_SCANCODE_P, 0x19, LETTER, 0},
    {SDL_SCANCODE_Q, 0x10, LETTER, 0},
    {SDL_SCANCODE_R, 0x13, LETTER, 0},
    {SDL_SCANCODE_S, 0x1F, LETTER, 0},
    {SDL_SCANCODE_T, 0x14, LETTER, 0},
    {SDL_SCANCODE_U, 0x16, LETTER, 0},
    {SDL_SCANCODE_V, 0x2F, LETTER, 0},
    {SDL_SCANCODE_W, 0x11, LETTER, 0},
    {SDL_SCANCODE_X, 0x2D, LETTER, 0},
    {SDL_SCANCODE_Y, 0x15, LETTER, 0},
    {SDL_SCANCODE_Z, 0x2C, LETTER, 0},
    {SDL_SCANCODE_RETURN, 0x1C, CONTROL, 13},
    {SDL_SCANCODE_KP_ENTER, 0x1C, CONTROL, 13},
    {SDL_SCANCODE_ESCAPE, 0x01, CONTROL, 27},
    {SDL_SCANCODE_BACKSPACE, 0x0E, CONTROL, 8},
    {SDL_SCANCODE_TAB, 0x0F, CONTROL, 9},
    {SDL_SCANCODE_UP, SCAN_UP, EXTENDED, 0},
    {SDL_SCANCODE_DOWN, SCAN_DOWN, EXTENDED, 0},
    {SDL_SCANCODE_LEFT, SCAN_LEFT, EXTENDED, 0},
    {SDL_SCANCODE_RIGHT, SCAN_RIGHT, EXTENDED, 0},
    {SDL_SCANCODE_HOME, SCAN_HOME, EXTENDED, 0},
    {SDL_SCANCODE_END, SCAN_END, EXTENDED, 0},
    {SDL_SCANCODE_PAGEUP, SCAN_PGUP, EXTENDED, 0},
    {SDL_SCANCODE_PAGEDOWN, SCAN_PGDN, EXTENDED, 0},
    {SDL_SCANCODE_INSERT, SCAN_INS, EXTENDED, 0},
    {SDL_SCANCODE_DELETE, SCAN_DEL, EXTENDED, 0},
    {SDL_SCANCODE_F1, SCAN_F1 + 0, EXTENDED, 0},
    {SDL_SCANCODE_F2, SCAN_F1 + 1, EXTENDED, 0},
    {SDL_SCANCODE_F3, SCAN_F1 + 2, EXTENDED, 0},
    {SDL_SCANCODE_F4, SCAN_F1 + 3, EXTENDED, 0},
    {SDL_SCANCODE_F5, SCAN_F1 + 4, EXTENDED, 0},
    {SDL_SCANCODE_F6, SCAN_F1 + 5, EXTENDED, 0},
    {SDL_SCANCODE_F7, SCAN_F1 + 6, EXTENDED, 0},
    {SDL_SCANCODE_F8, SCAN_F1 + 7, EXTENDED, 0},
    {SDL_SCANCODE_F9, SCAN_F1 + 8, EXTENDED, 0},
    {SDL_SCANCODE_F10, SCAN_F10, EXTENDED, 0},
}};

const KeyEntry* find_entry(int sdl_scancode) {
  for (const KeyEntry& e : KEY_TABLE) {
    if (e.sdl == sdl_scancode) return &e;
  }
  return nullptr;
}

}  // namespace

int pc_scan_of_scancode(int sdl_scancode) {
  const KeyEntry* e = find_entry(sdl_scancode);
  return e ? e->pc_scan : 0;
}

PcKey pc_key_for_scancode(int sdl_scancode, bool alt, bool ctrl) {
  const KeyEntry* e = find_entry(sdl_scancode);
  if (!e) return {};
  switch (e->role) {
    case LETTER:
      if (alt) return {PcKey::EXTENDED, e->pc_scan};
      if (ctrl) return {PcKey::CHAR, 1 + (e->sdl - SDL_SCANCODE_A)};
      return {};
    case CONTROL:
      return {PcKey::CHAR, e->character};
    case EXTENDED:
      return {PcKey::EXTENDED, e->pc_scan};
  }
  return {};
}

}  // namespace platform
