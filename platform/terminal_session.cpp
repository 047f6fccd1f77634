#include "platform/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Mouse reporting: buttons (1000), drags (1002), any motion (1003), SGR coordinates (1006).
constexpr char MOUSE_ON[] = "\033[?1000h\033[?1002h\033[?1003h\033[?1006h";
constexpr char MOUSE_OFF[] = "\033[?1003l\033[?1002l\033[?1000l\033[?1006l";
constexpr char RESTORE[] = "\033[?1003l\033[?1002l\033[?1000l\033[?1006l\033[0m\033[?25h";

// Read by the signal handlers, so plain flags set before they are installed.
termios saved_modes{};
volatile sig_atomic_t have_saved_modes = 0;
volatile sig_atomic_t raw_wanted = 0;
volatile sig_atomic_t mouse_on = 0;
// Where the text screen is drawn: stdout when it is a terminal, else the controlling
// terminal when stdin is one (output piped into tee or a file: the keys still come from
// the terminal, so the screen has to show there too); -1 for none, -2 not asked yet.
volatile sig_atomic_t screen_fd = -2;
volatile sig_atomic_t input_open = 1;
volatile sig_atomic_t repaint_wanted = 0;

int screen_fd_now() {
  if (screen_fd == -2) {
    if (isatty(STDOUT_FILENO)) {
      screen_fd = STDOUT_FILENO;
    } else if (isatty(STDIN_FILENO)) {
      const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      screen_fd = fd >= 0 && isatty(fd) ? fd : -1;
    } else {
      screen_fd = -1;
    }
  }
  return screen_fd;
}

bool output_tty_now() {
  return screen_fd_now() >= 0;
}

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(screen_fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void apply_raw_modes() {
  termios raw = saved_modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

void put_terminal_back() {
  if (output_tty_now()) write_all(RESTORE, sizeof RESTORE - 1);
  mouse_on = 0;
  if (have_saved_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes);
}

bool in_foreground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Under a wrapper (as xvfb-run starts us) the shell can take the terminal back before
// this handler has put it back, and tcsetattr from the background draws SIGTTOU, which
// would stop us before the stop: blocked, the restore goes through. SIGSTOP then stops
// us at once whatever our handlers are.
void on_stop(int) {
  int saved_errno = errno;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  put_terminal_back();
  sigprocmask(SIG_SETMASK, &old, nullptr);
  raise(SIGSTOP);
  errno = saved_errno;
}

// Continued: raw again when the terminal is ours (fg, not bg), and the whole text
// screen drawn again over whatever the shell wrote meanwhile.
void on_continue(int) {
  int saved_errno = errno;
  if (raw_wanted && have_saved_modes && in_foreground()) apply_raw_modes();
  repaint_wanted = 1;
  errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void terminal_enter() {
  output_tty_now();
  if (isatty(STDIN_FILENO) && in_foreground() && tcgetattr(STDIN_FILENO, &saved_modes) == 0) {
    have_saved_modes = 1;
    raw_wanted = 1;
    apply_raw_modes();
    install(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
  }
}

void terminal_restore() {
  raw_wanted = 0;
  put_terminal_back();
}

bool terminal_output_is_tty() {
  return output_tty_now();
}

void terminal_write(std::string_view bytes) {
  if (bytes.empty() || !output_tty_now()) return;
  std::fflush(stdout);
  write_all(bytes.data(), bytes.size());
}

void terminal_mouse_reporting(bool on) {
  if (!output_tty_now() || !raw_wanted || (mouse_on != 0) == on) return;
  terminal_write(on ? std::string_view(MOUSE_ON, sizeof MOUSE_ON - 1)
                    : std::string_view(MOUSE_OFF, sizeof MOUSE_OFF - 1));
  mouse_on = on ? 1 : 0;
}

void terminal_size(int& cols, int& rows) {
  winsize ws{};
  if (output_tty_now() && ioctl(screen_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
      ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  } else {
    cols = 80;
    rows = 25;
  }
}

int terminal_read(unsigned char* buffer, int size, int timeout_ms) {
  if (!input_open) {
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return 0;
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return 0;
  if (p.revents & POLLNVAL) {
    input_open = 0;
    return 0;
  }
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
    ssize_t n = read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_open = 0;
  }
  return 0;
}

bool terminal_input_ended() {
  return !input_open;
}

bool terminal_take_repaint() {
  if (!repaint_wanted) return false;
  repaint_wanted = 0;
  return true;
}

int terminal_input_fd() {
  return input_open ? STDIN_FILENO : -1;
}

}  // namespace platform
