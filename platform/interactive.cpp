// The interactive backend: graphics modes in an SDL2 window, text mode in the user's
// terminal. Drawing only marks the screen dirty; an input step presents when something
// changed, at most every PRESENT_INTERVAL and always before a blocking wait, and sleeps
// at most 1 ms when nothing is pending, so a polling loop costs almost no CPU while a
// line that follows the mouse still moves at the display's rate.
#include "platform/interactive.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/adapter_modes.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/process.h"
#include "platform/screen_state.h"
#include "platform/screenshot.h"
#include "platform/status_strip.h"
#include "platform/strip_render.h"
#include "platform/terminal_decoder.h"
#include "platform/terminal_render.h"
#include "platform/terminal_session.h"
#include "platform/window_arrow.h"
#include "platform/window_device.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds PRESENT_INTERVAL{8};
// A poll with nothing pending sleeps until input arrives, but at most IDLE_WAIT_MS, or
// RESTING_WAIT_MS once nothing has happened for RESTING_AFTER. Input ends either wait at
// once; the longer one only spares the wake-ups (each costs a context switch) of a program
// sitting in a polling loop with nobody at the controls.
constexpr int IDLE_WAIT_MS = 1;
constexpr int RESTING_WAIT_MS = 8;
constexpr std::chrono::milliseconds RESTING_AFTER{250};
constexpr int BLOCKING_WAIT_MS = 20;  // one wait of a blocking step, then the caller asks again

constexpr char NO_TERMINAL[] =
    "isocheck: the chooser and the dialogues need a terminal, and neither standard input nor "
    "output is one: run isocheck from a terminal\n";

// Set when the display could not start; written after the program's own message.
char start_failure[512];
volatile sig_atomic_t start_failure_pending = 0;

// Xlib ends the process with exit(1) when the display goes away: put the terminal back
// on that path too, and say what happened in our own words. Then end at once: the
// destructors still to run would close the window over the dead connection and spin.
void on_foreign_exit() {
  if (exit_is_ours()) return;
  std::fflush(nullptr);
  terminal_restore();
  constexpr char LOST[] = "isocheck: the connection to the display was lost\n";
  ssize_t ignored = write(STDERR_FILENO, LOST, sizeof LOST - 1);
  (void)ignored;
  _exit(host::EXIT_FAILURE_MESSAGE);
}

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class InteractiveBackend final : public Backend {
 public:
  InteractiveBackend() {
    terminal_enter();
    static const bool hooked = std::atexit(on_foreign_exit) == 0;
    (void)hooked;
  }

  bool has_mouse() override { return true; }

  int adapter_start() override {
    std::string error;
    if (!window_) window_ = load_window_device(error);
    if (window_ && window_->start(error)) return 0;
    std::string line = "isocheck: no display for the graphics window: " + error + "\n";
    line.copy(start_failure, sizeof start_failure - 1);
    start_failure[std::min(line.size(), sizeof start_failure - 1)] = '\0';
    start_failure_pending = 1;
    return -1;
  }

  bool display_reachable() override { return adapter_start() >= 0; }

  bool mode_available(int mode) override {
    const AdapterMode* m = adapter_mode(mode);
    return m && window_ && window_->fits_desktop(m->width, m->height);
  }

  void mode_changed() override {
    ScreenState& s = screen();
    if (s.graphics()) {
      terminal_mouse_reporting(false);
      strip_rows_ = status_strip_wanted() ? STRIP_ROWS : 0;
      if (window_) window_->show_mode(s.width, s.height, strip_rows_);
      force_present_ = true;
    } else {
      if (window_) window_->close();
      // A mode set clears the text screen, and with it the terminal.
      terminal_write(TERMINAL_CLEAR);
      shown_ = TextGrid{};
    }
  }

  void input_step(bool blocking) override {
    if (terminal_take_repaint()) forget_shown_text();
    if (!screen().graphics() && !told_no_terminal_ && !terminal_output_is_tty()) {
      // Waiting on a text screen that nobody can see (stdin and stdout both redirected).
      told_no_terminal_ = true;
      std::fflush(stdout);
      std::fputs(NO_TERMINAL, stderr);
    }
    terminal_mouse_reporting(!screen().graphics() && !blocking);
    // Present first: a blocking step must show the screen before it waits, and a
    // polling step shows what was drawn before it sleeps.
    present(blocking);
    pump(blocking ? BLOCKING_WAIT_MS : idle_wait_ms());
    if (!screen().graphics() && terminal_input_ended() && !keys_queued()) input_ended();
  }

  void before_console_output() override {
    if (screen().graphics() || !screen().text_dirty) return;
    std::fflush(stdout);
    present(true);
  }

  void key_test_step() override {
    // Asked between pieces of work (a profile scan asks once per segment): look at the
    // display and the terminal at most once a millisecond, and never wait.
    const auto t = std::chrono::steady_clock::now();
    if (t - last_key_test_ < std::chrono::milliseconds(1)) return;
    last_key_test_ = t;
    present(false);
    pump(0);
  }

  void pointer_placed() override {
    if (!screen().graphics() || !window_open()) return;
    const PointerState& p = pointer_state();
    if (p.warp_wanted) window_->pointer_placed(p.x, p.y);
  }

  void restore() override {
    terminal_restore();
    if (start_failure_pending) {
      start_failure_pending = 0;
      std::size_t n = 0;
      while (start_failure[n] != '\0') ++n;
      ssize_t ignored = write(STDERR_FILENO, start_failure, n);
      (void)ignored;
    }
  }

 private:
  // Takes in what is pending, waiting up to wait_ms for something when nothing is.
  void pump(int wait_ms) {
    bool got = window_open() && take_window_events(0);
    const int esc_wait = decoder_.wait_ms(now_ms());
    if (esc_wait >= 0 && esc_wait < wait_ms) wait_ms = esc_wait;
    if (!got && wait_ms > 0) {
      if (!window_open()) {
        pump_terminal(wait_ms);
        return;
      }
      if (window_->event_fd() < 0) {
        take_window_events(wait_ms);
      } else {
        // One wait for the display and the terminal, so either wakes us at once; the
        // display is asked again only when it has something to say.
        pollfd fds[2] = {{window_->event_fd(), POLLIN, 0}, {terminal_input_fd(), POLLIN, 0}};
        if (poll(fds, 2, wait_ms) > 0 && fds[0].revents != 0) take_window_events(0);
      }
    }
    pump_terminal(0);
  }

  bool window_open() const { return window_ && window_->is_open(); }

  // The window's events; true when any arrived.
  bool take_window_events(int wait_ms) {
    window_events_.clear();
    const bool any = window_->take_events(wait_ms, window_events_);
    bool quit = false, shot = false;
    for (const WindowEvent& e : window_events_) {
      switch (e.kind) {
        case WindowEvent::MOTION:
          mouse_event_motion(e.a, e.b);
          break;
        case WindowEvent::BUTTON:
          mouse_event_button(e.a, e.b != 0);
          break;
        case WindowEvent::KEY_CHAR:
          key_push_char(e.a);
          break;
        case WindowEvent::KEY_EXTENDED:
          key_push_extended(e.a);
          break;
        case WindowEvent::WHEEL:
          mouse_event_wheel(e.a);
          break;
        case WindowEvent::REDRAW:
          redraw_ = true;
          continue;
        case WindowEvent::QUIT:
          quit = true;
          continue;
        case WindowEvent::HELP:
          help_open_ = e.a != 0;
          redraw_ = true;
          continue;
        case WindowEvent::SCREENSHOT:
          shot = true;
          continue;
      }
      last_activity_ = std::chrono::steady_clock::now();  // input for the program
    }
    if (quit) close_requested();
    if (shot) take_screenshot();
    return any;
  }

  int idle_wait_ms() const {
    auto t = std::chrono::steady_clock::now();
    if (t - last_activity_ < RESTING_AFTER) return IDLE_WAIT_MS;
    // A present held back by PRESENT_INTERVAL is due before the longer wait ends.
    if (screen().fb_dirty || screen().text_dirty || pointer_state().dirty || strip_pending_) {
      return IDLE_WAIT_MS;
    }
    return RESTING_WAIT_MS;
  }

  void pump_terminal(int wait_ms) {
    int esc_wait = decoder_.wait_ms(now_ms());
    if (esc_wait >= 0 && (wait_ms < 0 || esc_wait < wait_ms)) wait_ms = esc_wait;
    unsigned char buffer[256];
    int n = terminal_read(buffer, sizeof buffer, wait_ms);
    long long t = now_ms();
    events_.clear();
    for (int i = 0; i < n; ++i) decoder_.feed(buffer[i], t, events_);
    decoder_.expire(t, events_);
    for (const TerminalEvent& ev : events_) apply(ev);
    if (!events_.empty()) last_activity_ = std::chrono::steady_clock::now();
  }

  void apply(const TerminalEvent& ev) {
    switch (ev.kind) {
      case TerminalEvent::KEY_CHAR:
        key_push_char(ev.code);
        break;
      case TerminalEvent::KEY_EXTENDED:
        key_push_extended(ev.code);
        break;
      case TerminalEvent::MOUSE_MOVE:
        if (!screen().graphics()) mouse_event_motion(ev.col, ev.row);
        break;
      case TerminalEvent::MOUSE_PRESS:
      case TerminalEvent::MOUSE_RELEASE:
        if (!screen().graphics()) {
          mouse_event_button(ev.code, ev.kind == TerminalEvent::MOUSE_PRESS);
        }
        break;
      case TerminalEvent::MOUSE_RELEASE_ALL:
        for (int b : {LEFT_BUTTON, RIGHT_BUTTON, MIDDLE_BUTTON}) {
          if (pointer_state().buttons & (1 << b)) mouse_event_button(b, false);
        }
        break;
    }
  }

  void take_screenshot() {
    if (!screen().graphics()) return;
    std::string error;
    const ScreenState& s = screen();
    const std::size_t picture = static_cast<std::size_t>(s.width) * s.height;
    StripPicture strip;
    if (strip_rows_ > 0 &&
        image_.size() == picture + static_cast<std::size_t>(s.width) * strip_rows_) {
      strip = {image_.data() + picture, s.width, strip_rows_};
    }
    const std::string path = save_screenshot(screenshot_base(), error, strip);
    status_message(path.empty() ? "screenshot failed: " + error : "screenshot: " + path);
  }

  // The strip's text when the pointer, the program's views or the picture have changed;
  // true when it differs from what the window shows.
  bool strip_changed() {
    if (strip_rows_ == 0) return false;
    const PointerState& p = pointer_state();
    const unsigned generation = status_generation();
    // A drawing may change what the view says (a new frame, the colours switched) with
    // the pointer still.
    if (p.host_x == strip_x_ && p.host_y == strip_y_ && generation == strip_generation_ &&
        !screen().fb_dirty) {
      return false;
    }
    strip_x_ = p.host_x;
    strip_y_ = p.host_y;
    strip_generation_ = generation;
    StatusText now = status_now();
    if (now == strip_) return false;
    strip_ = std::move(now);
    return true;
  }

  // The framebuffer through the DAC, the kit's arrow and the help overlay over it, the
  // strip under it.
  void compose(const ScreenState& s, const PointerState& p) {
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i) {
      const auto& c = s.dac[i & s.colour_mask];
      lut[i] = 0xFF000000u | (std::uint32_t{dac_to_8bit(c[0])} << 16) |
               (std::uint32_t{dac_to_8bit(c[1])} << 8) | dac_to_8bit(c[2]);
    }
    const std::size_t count = static_cast<std::size_t>(s.width) * s.height;
    image_.resize(static_cast<std::size_t>(s.width) * (s.height + strip_rows_));
    for (std::size_t i = 0; i < count; ++i) image_[i] = lut[s.fb[i]];
    if (p.visible) draw_arrow(image_.data(), s.width, s.height, p.x, p.y);
    if (help_open_) {
      std::vector<std::string> lines = strip_.help;
      lines.insert(lines.begin(), {"Keys that work here:", ""});
      lines.insert(lines.end(), {"", "F12  save a picture of the screen", "F1   this help", "",
                                 "any key closes this help"});
      draw_help(lines, image_.data(), s.width, s.height);
    }
    if (strip_rows_ > 0) draw_strip(strip_, lut, image_.data() + count, s.width);
  }

  void present(bool now) {
    ScreenState& s = screen();
    PointerState& p = pointer_state();
    // The moves of a pointer that is not drawn change nothing on the screen.
    if (p.dirty && (!s.graphics() || (!p.visible && !overlay_shown_))) p.dirty = false;
    if (s.graphics() && window_open()) {
      if (strip_rows_ == 0 && status_strip_wanted()) mode_changed();  // a view came later
      set_window_shown_percent(window_->shown_percent());
      if (strip_changed()) strip_pending_ = true;
    }
    bool window_dirty = s.graphics() && window_open() &&
                        (s.fb_dirty || p.dirty || redraw_ || force_present_ || strip_pending_);
    bool text_dirty = !s.graphics() && s.text_dirty;
    if (!window_dirty && !text_dirty) return;
    auto t = std::chrono::steady_clock::now();
    if (!now && t - last_present_ < PRESENT_INTERVAL) return;
    last_present_ = t;
    last_activity_ = t;
    if (window_dirty) {
      compose(s, p);
      window_->present(image_.data());
      overlay_shown_ = p.visible;
      s.fb_dirty = false;
      p.dirty = false;
      redraw_ = false;
      force_present_ = false;
      strip_pending_ = false;
    } else {
      int cols = 80, rows = 25;
      terminal_size(cols, rows);
      terminal_write(render_text_changes(shown_, s.text, cols, rows));
      s.text_dirty = false;
    }
  }

  // Back from a stop the shell may have written over the terminal: every cell the
  // program put there is drawn again (blank cells are left to the console's own output).
  void forget_shown_text() {
    const ScreenState& s = screen();
    for (int r = 0; r < TEXT_ROWS; ++r) {
      for (int c = 0; c < TEXT_COLS; ++c) {
        if (!(s.text[r][c] == TextCell{})) shown_[r][c] = TextCell{0, 0};
      }
    }
    screen().text_dirty = true;
  }

  // In text mode every key and click comes from stdin: once it has ended (a closed
  // pipe, </dev/null) no answer can ever come, so waiting would be for ever.
  [[noreturn]] void input_ended() {
    std::fflush(stdout);
    std::fputs("isocheck: standard input ended: no more keys can come\n", stderr);
    exit_program(host::EXIT_FAILURE_MESSAGE);
  }

  // Closing the window ends the program as the menu's Exit does: back in text mode
  // (the terminal cleared, as the mode set clears it), status 0.
  [[noreturn]] void close_requested() {
    window_->close();
    terminal_write(TERMINAL_CLEAR);
    exit_program(0);
  }

  std::unique_ptr<WindowDevice> window_;  // loaded when graphics first start
  std::vector<WindowEvent> window_events_;
  bool redraw_ = false;               // the window was exposed or resized
  bool help_open_ = false;            // the help overlay is shown
  std::vector<std::uint32_t> image_;  // what the window shows, 0xAARRGGBB
  int strip_rows_ = 0;
  bool told_no_terminal_ = false;
  StatusText strip_;  // the strip's text as the window shows it
  int strip_x_ = -1, strip_y_ = -1;
  unsigned strip_generation_ = 0;
  bool strip_pending_ = false;  // the strip changed and is still to be shown
  TerminalDecoder decoder_;
  std::vector<TerminalEvent> events_;
  TextGrid shown_{};  // what the terminal shows of the text screen
  bool force_present_ = false;
  bool overlay_shown_ = false;  // the last present drew the kit's pointer
  std::chrono::steady_clock::time_point last_present_{};
  std::chrono::steady_clock::time_point last_activity_{};
  std::chrono::steady_clock::time_point last_key_test_{};
};

}  // namespace

std::unique_ptr<Backend> make_interactive_backend() {
  return std::make_unique<InteractiveBackend>();
}

}  // namespace platform
