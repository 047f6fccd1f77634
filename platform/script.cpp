/*
 * Turns the text of a script into a Script: a list of events plus settings for the mouse and the
 * adapter. parse_script takes one line at a time, cuts its comment, splits it into a Line and
 * hands that to the parser its verb has in VERBS. The parser checks the words and either appends
 * an event through add or changes a setting. parse_script then stamps the line's number on the new
 * events, and the first line refused ends the parse with an error.
 */
#include "platform/script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace platform {

namespace {

// Added to scan codes, so that keys without a character lie above the 33 to 255 that one-character
// names give in key_code.
constexpr int EXTENDED = 0x100;

int button_code(const std::string& name) {
  if (name == "left") return LEFT_BUTTON;
  if (name == "right") return RIGHT_BUTTON;
  if (name == "middle") return MIDDLE_BUTTON;
  return -1;
}

// Takes a whole decimal word or nothing, leaving value untouched on failure: "12x" stops at the x
// and is refused. A number too big for long comes back from strtol as its limit, which the range
// test refuses, so the cast to int can't lose digits.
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

// The words of a line: runs of anything but white space.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && space(line[i])) ++i;
    const std::size_t from = i;
    while (i < line.size() && !space(line[i])) ++i;
    // White space at the end of a line leaves i equal to from, and no empty word is added.
    if (i > from) words.push_back(line.substr(from, i - from));
  }
  return words;
}

}  // namespace

// Gives the code of a key name, or -1 when there is none. Names are case-sensitive, and the table
// is tried first, so the longer names never reach the rules for F keys, Alt and single characters.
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
    // Counts on the scan codes of F1 to F10 being consecutive: "F5" gives SCAN_F1 + 4. "F11" is
    // refused, while a lone "F" is too short for this branch and ends up as the letter.
    if (parse_int(name.substr(1), f) && f >= 1 && f <= 10) return EXTENDED + SCAN_F1 + f - 1;
    return -1;
  }
  if (name.size() == 5 && name.compare(0, 4, "Alt+") == 0 &&
      std::isupper(static_cast<unsigned char>(name[4]))) {
    return EXTENDED + letter_scan_code(name[4]);
  }
  // The cast keeps bytes above 127 positive, since a negative code means an unknown key. A blank
  // has to be written "Space".
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) > 32) {
    return static_cast<unsigned char>(name[0]);
  }
  return -1;
}

namespace {

// One line of the script, split: the verb, its words, and the text after the verb as
// written (for 'key' and 'type', whose text may hold spaces and '#').
struct Line {
  std::string verb;
  std::vector<std::string> args;
  // Starts with the white space that follows the verb: " Enter" for "key Enter".
  std::string rest;
  bool first = false;  // no event came before it
};

// A verb's parser adds to the script, or returns why it cannot ("" when it can).
using VerbParser = std::string (*)(const Line&, Script&);

void add(Script& script, ScriptEvent::Kind kind, int a = 0, int b = 0, std::string text = {}) {
  script.events.push_back({kind, a, b, std::move(text), 0});
}

std::string parse_mouse(const Line& l, Script& script) {
  if (l.args.size() != 1 || l.args[0] != "none") return "expected 'mouse none'";
  // Settings add no event, so 'mouse' and 'adapter' lines may follow each other in either order.
  if (!l.first) return "'mouse none' must come before every event";
  script.no_mouse = true;
  return {};
}

std::string parse_adapter(const Line& l, Script& script) {
  if (!l.first) return "'adapter' must come before every event";
  if (l.args.size() == 1 && l.args[0] == "none") {
    script.no_adapter = true;
    return {};
  }
  if (l.args.size() < 2 || l.args[0] != "modes") {
    return "expected 'adapter none' or 'adapter modes N...'";
  }
  // Gathered apart, so a bad number leaves script.modes as it was; a later 'adapter modes' line
  // replaces the list, not extends it.
  std::vector<int> modes;
  for (std::size_t i = 1; i < l.args.size(); ++i) {
    int m = 0;
    if (!parse_int(l.args[i], m)) return "bad mode number '" + l.args[i] + "'";
    modes.push_back(m);
  }
  script.modes = modes;
  return {};
}

std::string parse_move(const Line& l, Script& script) {
  int x = 0, y = 0;
  if (l.args.size() != 2 || !parse_int(l.args[0], x) || !parse_int(l.args[1], y)) {
    return "expected 'move X Y'";
  }
  add(script, ScriptEvent::MOVE, x, y);
  return {};
}

std::string parse_button(const Line& l, Script& script) {
  const bool click = l.verb == "click";
  // A bare "click" means the left button; a bare "press" or "release" looks up the empty name,
  // gets -1 and is refused.
  const int b = button_code(l.args.empty() ? (click ? "left" : "") : l.args[0]);
  if (b < 0 || l.args.size() > 1) return "expected '" + l.verb + " left|right|middle'";
  add(script,
      click               ? ScriptEvent::CLICK
      : l.verb == "press" ? ScriptEvent::PRESS
                          : ScriptEvent::RELEASE,
      b);
  return {};
}

std::string parse_key(const Line& l, Script& script) {
  // Trimming drops the separating space and the '\r' of a CRLF file.
  const std::string name = trim(l.rest);
  const int code = key_code(name);
  if (code < 0) return "unknown key '" + name + "'";
  add(script, ScriptEvent::KEY, code);
  return {};
}

std::string parse_type(const Line& l, Script& script) {
  // One separating space; the rest, spaces included, is typed.
  std::string chars = l.rest.empty() ? l.rest : l.rest.substr(1);
  while (!chars.empty() && (chars.back() == '\r' || chars.back() == '\n')) chars.pop_back();
  // "type" followed by one space ends here too, but with two spaces the second is typed.
  if (chars.empty()) return "expected 'type TEXT'";
  add(script, ScriptEvent::TYPE, 0, 0, chars);
  return {};
}

std::string parse_idle(const Line& l, Script& script) {
  int n = 0;
  if (l.args.size() != 1 || !parse_int(l.args[0], n) || n < 0) return "expected 'idle N'";
  add(script, ScriptEvent::IDLE, n);
  return {};
}

// snap FILE, status FILE: what is shown, written to a file.
std::string parse_file_line(const Line& l, Script& script) {
  if (l.args.size() != 1) return "expected '" + l.verb + " FILE'";
  // The name is a single word, so it can't hold spaces, and a '#' in it would already have been
  // cut as a comment.
  add(script, l.verb == "snap" ? ScriptEvent::SNAP : ScriptEvent::STATUS, 0, 0, l.args[0]);
  return {};
}

std::string parse_wheel(const Line& l, Script& script) {
  if (l.args.size() != 1 || (l.args[0] != "up" && l.args[0] != "down")) {
    return "expected 'wheel up|down'";
  }
  add(script, ScriptEvent::WHEEL, l.args[0] == "up" ? 1 : -1);
  return {};
}

// Every verb of the script language; a new command is one parser and one row here.
constexpr struct {
  const char* verb;
  VerbParser parse;
} VERBS[] = {
    {"mouse", parse_mouse},    {"adapter", parse_adapter},  {"move", parse_move},
    {"press", parse_button},   {"release", parse_button},   {"click", parse_button},
    {"key", parse_key},        {"type", parse_type},        {"idle", parse_idle},
    {"snap", parse_file_line}, {"status", parse_file_line}, {"wheel", parse_wheel},
};

}  // namespace

std::optional<Script> parse_script(const std::string& text, std::string& error) {
  Script script;
  int number = 0;
  // Lines and words split here rather than through string streams: the first use of a
  // stream sets up the C++ locale, a tenth of a millisecond of a run that takes a few.
  for (std::size_t at = 0; at < text.size();) {
    // The last line may lack its newline: find then gives npos, and min turns that into the end of
    // the text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string raw = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (const auto hash = raw.find('#'); hash != std::string::npos) {
      // In 'type' and 'key' a '#' can be the text itself.
      const std::string head = trim(raw.substr(0, hash));
      // "type a#b" and "key #" keep their '#', but "key a # note" is cut to "key a ", because its
      // head is no longer just "key".
      if (head != "type" && head.rfind("type ", 0) != 0 && head != "key") raw.resize(hash);
    }
    // Also guards words.front() below, which needs at least one word.
    if (trim(raw).empty()) continue;
    Line line;
    line.first = script.events.empty();
    const std::vector<std::string> words = split_words(raw);
    line.verb = words.front();
    line.args.assign(words.begin() + 1, words.end());
    // Only white space stands before the first word, so find meets the verb itself and not a
    // repeat of it later in the line.
    line.rest = raw.substr(raw.find(line.verb) + line.verb.size());

    // Stands as the error unless a row matches and its parser's answer, "" for success, replaces
    // it.
    std::string why = "unknown event '" + line.verb + "'";
    for (const auto& v : VERBS) {
      if (line.verb == v.verb) why = v.parse(line, script);
    }
    if (!why.empty()) {
      error = "script line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    // Walks back from the newest event and stops at the first one numbered by an earlier line;
    // numbers start at 1, so 0 can't be a real one.
    for (auto e = script.events.rbegin(); e != script.events.rend() && e->line == 0; ++e) {
      e->line = number;
    }
  }
  return script;
}

}  // namespace platform
