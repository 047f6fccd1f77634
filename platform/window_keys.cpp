/*
 * Turns SDL scancodes into PC keys by finding the key's row in one constant table and letting the
 * row's role decide what the modifiers change. Both public functions share the same search, so a
 * key's scan code is the same whichever is asked. A scancode without a row is no error: it yields
 * an empty key or 0. Nothing is kept between calls, so they may come in any order.
 */
#include "platform/window_keys.h"

#include <SDL_scancode.h>

#include <array>

#include "platform/keyboard.h"

namespace platform {

namespace {

// Only LETTER rows look at Alt and Ctrl; the other two roles give the same result whatever is
// held.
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

// The size must match the rows: one row too many does not compile, and one too few leaves a zeroed
// entry, which would match scancode 0 as a LETTER.
constexpr std::array<KeyEntry, 51> KEY_TABLE{{
    {SDL_SCANCODE_A, letter_scan_code('a'), LETTER, 0},
    {SDL_SCANCODE_B, letter_scan_code('b'), LETTER, 0},
    {SDL_SCANCODE_C, letter_scan_code('c'), LETTER, 0},
    {SDL_SCANCODE_D, letter_scan_code('d'), LETTER, 0},
    {SDL_SCANCODE_E, letter_scan_code('e'), LETTER, 0},
    {SDL_SCANCODE_F, letter_scan_code('f'), LETTER, 0},
    {SDL_SCANCODE_G, letter_scan_code('g'), LETTER, 0},
    {SDL_SCANCODE_H, letter_scan_code('h'), LETTER, 0},
    {SDL_SCANCODE_I, letter_scan_code('i'), LETTER, 0},
    {SDL_SCANCODE_J, letter_scan_code('j'), LETTER, 0},
    {SDL_SCANCODE_K, letter_scan_code('k'), LETTER, 0},
    {SDL_SCANCODE_L, letter_scan_code('l'), LETTER, 0},
    {SDL_SCANCODE_M, letter_scan_code('m'), LETTER, 0},
    {SDL_SCANCODE_N, letter_scan_code('n'), LETTER, 0},
    {SDL_SCANCODE_O, letter_scan_code('o'), LETTER, 0},
    {SDL_SCANCODE_P, letter_scan_code('p'), LETTER, 0},
    {SDL_SCANCODE_Q, letter_scan_code('q'), LETTER, 0},
    {SDL_SCANCODE_R, letter_scan_code('r'), LETTER, 0},
    {SDL_SCANCODE_S, letter_scan_code('s'), LETTER, 0},
    {SDL_SCANCODE_T, letter_scan_code('t'), LETTER, 0},
    {SDL_SCANCODE_U, letter_scan_code('u'), LETTER, 0},
    {SDL_SCANCODE_V, letter_scan_code('v'), LETTER, 0},
    {SDL_SCANCODE_W, letter_scan_code('w'), LETTER, 0},
    {SDL_SCANCODE_X, letter_scan_code('x'), LETTER, 0},
    {SDL_SCANCODE_Y, letter_scan_code('y'), LETTER, 0},
    {SDL_SCANCODE_Z, letter_scan_code('z'), LETTER, 0},
    {SDL_SCANCODE_RETURN, 0x1C, CONTROL, CHAR_ENTER},
    {SDL_SCANCODE_KP_ENTER, 0x1C, CONTROL, CHAR_ENTER},
    {SDL_SCANCODE_ESCAPE, 0x01, CONTROL, CHAR_ESC},
    {SDL_SCANCODE_BACKSPACE, 0x0E, CONTROL, CHAR_BACKSPACE},
    {SDL_SCANCODE_TAB, 0x0F, CONTROL, CHAR_TAB},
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

// The pointer leads into the constant table, so it stays valid; with duplicate scancodes the first
// row would win.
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
      // Alt wins if both flags are set, though the window's event code never passes both.
      if (alt) return {PcKey::EXTENDED, e->pc_scan};
      // Relies on SDL numbering A to Z consecutively: Ctrl+A gives 1, Ctrl+C 1 + 2 = 3, Ctrl+Z 26.
      if (ctrl) return {PcKey::CHAR, 1 + (e->sdl - SDL_SCANCODE_A)};
      // A plain letter must stay empty here, or it would arrive twice, once as a key and once as
      // text input.
      return {};
    case CONTROL:
      return {PcKey::CHAR, e->character};
    case EXTENDED:
      return {PcKey::EXTENDED, e->pc_scan};
  }
  return {};
}

}  // namespace platform
