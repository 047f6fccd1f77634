// The headless backend: the null backend of the emulated PC, complete. Each input step
// first writes any snapshots that stand next in the script, then applies one event.
#include "platform/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/process.h"
#include "platform/screen_state.h"
#include "platform/script.h"
#include "platform/snapshot.h"
#include "platform/status_strip.h"

namespace platform {

namespace {

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(Script script) : script_(std::move(script)) {}

  bool has_mouse() override { return !script_.no_mouse; }
  int adapter_start() override { return script_.no_adapter ? -1 : 0; }
  bool mode_available(int mode) override {
    if (!script_.modes) return true;
    return std::find(script_.modes->begin(), script_.modes->end(), mode) != script_.modes->end();
  }
  void mode_changed() override {}
  void pointer_placed() override {}
  void restore() override {}

  // Pointer polls, key reads and waits: one step each.
  void input_step(bool) override {
    if (idle_left_ > 0) {
      --idle_left_;
      return;
    }
    take_snapshots();
    if (next_ >= script_.events.size()) script_ended();
    apply(script_.events[next_++]);
  }

  // A key read that finds a code queued by the script takes it even after the last
  // event (snapshots still to come wait for the next step).
  void key_read_step() override {
    if (idle_left_ == 0 && next_event() == script_.events.size()) return;
    input_step(false);
  }

  // A key test takes no step, so long work (one test per segment of a scan) costs no
  // script lines: it sees the next event only when that event is a key.
  void key_test_step() override {
    if (keys_queued() || idle_left_ > 0) return;
    const std::size_t n = next_event();
    if (n == script_.events.size()) {
      if (n != next_) return;  // the snapshots wait for the next step
      script_ended();
    }
    const ScriptEvent::Kind kind = script_.events[n].kind;
    if (kind != ScriptEvent::KEY && kind != ScriptEvent::TYPE) return;
    take_snapshots();
    apply(script_.events[next_++]);
  }

  void console_echo(std::string_view text) override {
    ScreenState& s = screen();
    if (s.graphics()) return;
    for (const char c : text) echo_char(s, static_cast<unsigned char>(c));
    s.text_dirty = true;
  }

 private:
  // Lines that write the screen, or what is shown of it, to a file: they take no step.
  static bool writes_file(const ScriptEvent& e) {
    return e.kind == ScriptEvent::SNAP || e.kind == ScriptEvent::STATUS;
  }

  // The index of the next line that is an event, past the file-writing ones.
  std::size_t next_event() const {
    std::size_t n = next_;
    while (n < script_.events.size() && writes_file(script_.events[n])) ++n;
    return n;
  }

  void take_snapshots() {
    while (next_ < script_.events.size() && writes_file(script_.events[next_])) {
      const ScriptEvent& e = script_.events[next_++];
      std::string error;
      const bool ok = e.kind == ScriptEvent::STATUS ? write_status(e.text, error)
                                                    : write_snapshot(e.text, error);
      if (!ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "script line %d: %s\n", e.line, error.c_str());
        exit_program(host::EXIT_USAGE);
      }
    }
  }

  // Every input query after the last line ends the run, whatever it asks, so no
  // script can leave the program waiting.
  [[noreturn]] void script_ended() {
    std::fflush(stdout);
    std::fputs("input script ended\n", stderr);
    exit_program(host::EXIT_SCRIPT_ENDED);
  }

  void apply(const ScriptEvent& e) {
    switch (e.kind) {
      case ScriptEvent::MOVE:
        mouse_event_motion(e.a, e.b);
        break;
      case ScriptEvent::PRESS:
        mouse_event_button(e.a, true);
        break;
      case ScriptEvent::RELEASE:
        mouse_event_button(e.a, false);
        break;
      case ScriptEvent::CLICK:
        // The driver holds the release back until a position read has seen the press.
        mouse_event_button(e.a, true);
        mouse_event_button(e.a, false);
        break;
      case ScriptEvent::KEY:
        if (e.a >= 0x100) {
          key_push_extended(e.a - 0x100);
        } else {
          key_push_char(e.a);
        }
        break;
      case ScriptEvent::TYPE:
        for (const char c : e.text) key_push_char(static_cast<unsigned char>(c));
        break;
      case ScriptEvent::IDLE:
        idle_left_ = std::max(0, e.a - 1);
        break;
      case ScriptEvent::WHEEL:
        mouse_event_wheel(e.a);
        break;
      case ScriptEvent::SNAP:
      case ScriptEvent::STATUS:
        break;
    }
  }

  // The text the window's status strip would show now.
  static bool write_status(const std::string& path, std::string& error) {
    if (write_text_file(path, status_lines(status_now()))) return true;
    error = "cannot write '" + path + "'";
    return false;
  }

  static void echo_char(ScreenState& s, unsigned char c) {
    switch (c) {
      case '\n':
        s.cursor_col = 0;
        ++s.cursor_row;
        break;
      case '\r':
        s.cursor_col = 0;
        break;
      case '\b':
        if (s.cursor_col > 0) --s.cursor_col;
        break;
      case '\t':
        s.cursor_col = std::min(TEXT_COLS - 1, (s.cursor_col / 8 + 1) * 8);
        break;
      default:
        s.text[s.cursor_row][s.cursor_col] = TextCell{c, 0x07};
        if (++s.cursor_col == TEXT_COLS) {
          s.cursor_col = 0;
          ++s.cursor_row;
        }
    }
    if (s.cursor_row == TEXT_ROWS) {
      std::copy(s.text.begin() + 1, s.text.end(), s.text.begin());
      s.text[TEXT_ROWS - 1].fill(TextCell{});
      s.cursor_row = TEXT_ROWS - 1;
    }
  }

  Script script_;
  std::size_t next_ = 0;
  int idle_left_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(const std::string& script, std::string& error) {
  auto parsed = parse_script(script, error);
  if (!parsed) return nullptr;
  return std::make_unique<HeadlessBackend>(std::move(*parsed));
}

void reset_machine() {
  ScreenState& s = screen();
  s.mode = TEXT_MODE;
  s.width = s.height = 0;
  s.colour_mask = 0xFF;
  s.fb.fill(0);
  for (auto& c : s.dac) c.fill(0);
  clear_text_screen();
  s.fb_dirty = false;
  pointer_state() = PointerState{};
  key_clear();
}

void use_headless(const std::string& script) {
  std::string error;
  auto b = make_headless_backend(script, error);
  if (!b) {
    std::fprintf(stderr, "use_headless: %s\n", error.c_str());
    std::abort();
  }
  set_backend(std::move(b));
  reset_machine();
}

}  // namespace platform
