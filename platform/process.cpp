#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/backend.h"
#include "platform/console.h"

namespace platform {

namespace {

volatile std::sig_atomic_t own_exit = 0;

extern "C" void on_fatal_signal(int sig) {
  backend().restore();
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
  exit_program(EXIT_FAILURE_MESSAGE);
}

bool stderr_is_terminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

void install_signal_handlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_fatal_signal);
}

bool exit_is_ours() {
  return own_exit != 0;
}

std::string find_program(const std::string& name, const char* path_list) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  std::string default_list;
  if (path_list == nullptr) {
    default_list.resize(::confstr(_CS_PATH, nullptr, 0));
    if (!default_list.empty()) {
      ::confstr(_CS_PATH, default_list.data(), default_list.size());
      default_list.pop_back();  // the terminator confstr counts
    }
    path_list = default_list.c_str();
  }
  std::string_view rest = path_list;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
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
