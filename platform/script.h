// The input script of the headless backend: one event a line, '#' starts a comment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ScriptEvent {
  enum Kind { MOVE, PRESS, RELEASE, CLICK, KEY, TYPE, IDLE, SNAP, STATUS, WHEEL } kind;
  int a = 0, b = 0;  // MOVE: x, y. PRESS/RELEASE/CLICK: button. KEY: code (extended:
                     // 0x100 + scan). IDLE: steps. WHEEL: steps, away from the user positive.
  std::string text;  // TYPE: the characters. SNAP, STATUS: the file.
  int line = 0;      // in the script, for messages
};

struct Script {
  bool no_mouse = false;
  bool no_adapter = false;
  std::optional<std::vector<int>> modes;  // only these kit modes pass the mode test
  std::vector<ScriptEvent> events;
};

// Parses the whole text; on failure returns nothing and sets error to "script line N: ...".
std::optional<Script> parse_script(const std::string& text, std::string& error);

// Code of a key name (Enter, Esc, Up, F1, Alt+F, one character...): a character code,
// 0x100 + scan code for an extended key, or -1 for an unknown name.
int key_code(const std::string& name);

}  // namespace platform
