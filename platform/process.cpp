#include "platform/process.h"

#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/terminal_session.h"

namespace platform {

namespace {

volatile std::sig_atomic_t own_exit = 0;

// Only async-signal-safe work: the terminal put back from the modes saved when it was
// taken (write and tcsetattr), never backend(), which may construct one (the allocator
// may be held by the code the signal interrupted). Then the signal's own death.
extern "C" void on_fatal_signal(int sig) {
  terminal_restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void exit_program(int status) {
  own_exit = 1;
  std::fflush(stdout);
  backend().restore();
  std::exit(status);
}

void fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  console_vprintf(format, args);
  va_end(args);
  exit_program(host::EXIT_FAILURE_MESSAGE);
}

void install_signal_handlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_fatal_signal);
}

bool exit_is_ours() {
  return own_exit != 0;
}

void replace_program(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  backend().restore();
  ::execv(path.c_str(), args.data());
}

}  // namespace platform
