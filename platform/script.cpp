#include "platform/script.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace platform {

namespace {

constexpr int EXTENDED = 0x100;

int button_code(const std::string& name) {
  if (name == "left") return LEFT_BUTTON;
  if (name == "right") return RIGHT_BUTTON;
  if (name == "middle") return MIDDLE_BUTTON;
  return -1;
}

bool parse_int(const std::string& word, int& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || v < -1000000 || v > 1000000000) return false;
  value = static_cast<int>(v);
  return true;
}

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

int key_code(const std::string& name) {
  static constexpr struct {
    const char* name;
    int code;
  } named[] = {
      {"Enter", CHAR_ENTER},
      {"Esc", CHAR_ESC},
      {"Backspace", CHAR_BACKSPACE},
      {"Tab", CHAR_TAB},
      {"Space", ' '},
      {"Up", EXTENDED + SCAN_UP},
      {"Down", EXTENDED + SCAN_DOWN},
      {"Left", EXTENDED + SCAN_LEFT},
      {"Right", EXTENDED + SCAN_RIGHT},
      {"Home", EXTENDED + SCAN_HOME},
      {"End", EXTENDED + SCAN_END},
      {"PgUp", EXTENDED + SCAN_PGUP},
      {"PgDn", EXTENDED + SCAN_PGDN},
      {"Ins", EXTENDED + SCAN_INS},
      {"Del", EXTENDED + SCAN_DEL},
  };
  for (const auto& n : named) {
    if (name == n.name) return n.code;
  }
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    int f = 0;
    if (parse_int(name.substr(1), f) && f >= 1 && f <= 10) return EXTENDED + SCAN_F1 + f - 1;
    return -1;
  }
  if (name.size() == 5 && name.compare(0, 4, "Alt+") == 0 &&
      std::isupper(static_cast<unsigned char>(name[4]))) {
    return EXTENDED + letter_scan_code(name[4]);
  }
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) > 32) {
    return static_cast<unsigned char>(name[0]);
  }
  return -1;
}

std::optional<Script> parse_script(const std::string& text, std::string& error) {
  Script script;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  auto bad = [&](const std::string& why) {
    error = "script line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, raw)) {
    ++number;
    if (const auto hash = raw.find('#'); hash != std::string::npos) {
      // In 'type' and 'key' a '#' can be the text itself.
      const std::string head = trim(raw.substr(0, hash));
      if (head != "type" && head.rfind("type ", 0) != 0 && head != "key") raw.resize(hash);
    }
    const std::string line = trim(raw);
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    const bool first_lines = script.events.empty();

    if (verb == "mouse") {
      if (args.size() != 1 || args[0] != "none") return bad("expected 'mouse none'");
      if (!first_lines) return bad("'mouse none' must come before every event");
      script.no_mouse = true;
    } else if (verb == "adapter") {
      if (!first_lines) return bad("'adapter' must come before every event");
      if (args.size() == 1 && args[0] == "none") {
        script.no_adapter = true;
      } else if (args.size() >= 2 && args[0] == "modes") {
        std::vector<int> modes;
        for (std::size_t i = 1; i < args.size(); ++i) {
          int m = 0;
          if (!parse_int(args[i], m)) return bad("bad mode number '" + args[i] + "'");
          modes.push_back(m);
        }
        script.modes = modes;
      } else {
        return bad("expected 'adapter none' or 'adapter modes N...'");
      }
    } else if (verb == "move") {
      int x = 0, y = 0;
      if (args.size() != 2 || !parse_int(args[0], x) || !parse_int(args[1], y)) {
        return bad("expected 'move X Y'");
      }
      script.events.push_back({ScriptEvent::MOVE, x, y, {}, number});
    } else if (verb == "press" || verb == "release" || verb == "click") {
      const std::string which =
          args.empty() && verb == "click" ? "left" : (args.empty() ? "" : args[0]);
      const int b = button_code(which);
      if (b < 0 || args.size() > 1) return bad("expected '" + verb + " left|right|middle'");
      const auto kind = verb == "press"     ? ScriptEvent::PRESS
                        : verb == "release" ? ScriptEvent::RELEASE
                                            : ScriptEvent::CLICK;
      script.events.push_back({kind, b, 0, {}, number});
    } else if (verb == "key") {
      const std::string name = trim(line.substr(3));
      const int code = key_code(name);
      if (code < 0) return bad("unknown key '" + name + "'");
      script.events.push_back({ScriptEvent::KEY, code, 0, {}, number});
    } else if (verb == "type") {
      const std::string rest = raw.substr(raw.find("type") + 4);
      std::string chars = rest.empty() ? rest : rest.substr(1);
      while (!chars.empty() && (chars.back() == '\r' || chars.back() == '\n')) chars.pop_back();
      if (chars.empty()) return bad("expected 'type TEXT'");
      script.events.push_back({ScriptEvent::TYPE, 0, 0, chars, number});
    } else if (verb == "idle") {
      int n = 0;
      if (args.size() != 1 || !parse_int(args[0], n) || n < 0) return bad("expected 'idle N'");
      script.events.push_back({ScriptEvent::IDLE, n, 0, {}, number});
    } else if (verb == "snap") {
      if (args.size() != 1) return bad("expected 'snap FILE'");
      script.events.push_back({ScriptEvent::SNAP, 0, 0, args[0], number});
    } else if (verb == "status") {
      if (args.size() != 1) return bad("expected 'status FILE'");
      script.events.push_back({ScriptEvent::STATUS, 0, 0, args[0], number});
    } else if (verb == "wheel") {
      if (args.size() != 1 || (args[0] != "up" && args[0] != "down")) {
        return bad("expected 'wheel up|down'");
      }
      script.events.push_back({ScriptEvent::WHEEL, args[0] == "up" ? 1 : -1, 0, {}, number});
    } else {
      return bad("unknown event '" + verb + "'");
    }
  }
  return script;
}

}  // namespace platform
