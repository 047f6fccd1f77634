// A display backend shows the screen state and feeds input into it. The headless one
// runs an input script; the interactive one is an SDL2 window plus the user's terminal.
#pragma once

#include <memory>
#include <string_view>

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool has_mouse() = 0;     // asked by mouse_reset
  virtual int adapter_start() = 0;  // extended VGA start-up: negative on failure
  // Asked at start-up, before any question to the user: false when no graphics screen
  // can ever open. The emulated PC (headless) answers at the adapter start-up instead.
  virtual bool display_reachable() { return true; }
  virtual bool mode_available(int mode) = 0;  // the kit's mode test
  virtual void mode_changed() = 0;            // screen().mode and size were just set
  // One input step, run by every input query. blocking: the caller waits for a key,
  // so present now and wait for an event instead of returning at once.
  virtual void input_step(bool blocking) = 0;
  // The step of a key test. Long scans test for a key between pieces of work, so this
  // step takes in what is pending but never waits.
  virtual void key_test_step() { input_step(false); }
  // The step of a key read that finds a code already queued.
  virtual void key_read_step() { input_step(false); }
  virtual void pointer_placed() = 0;  // the program moved the pointer: warp the host's
  virtual void restore() = 0;         // put the user's terminal back; safe to call twice
  // Console output is about to be written to stdout: show what was written to the text
  // screen before it, so that the two land in the order the program wrote them.
  virtual void before_console_output() {}
  // Console output just written to stdout; a backend without a real console shows it on
  // the emulated text screen.
  virtual void console_echo(std::string_view) {}
};

Backend& backend();
void set_backend(std::unique_ptr<Backend> b);

}  // namespace platform
