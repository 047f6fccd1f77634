/*
 * Sets up and drives what a window test needs: programs installed, a virtual X server, a program
 * running in the background, and a look at its output and pixels. A test takes the server's
 * display string and hands it to the programs it starts and to the helpers that run X tools.
 * Waiting is by polling: one loop with a time limit serves both the end of a program and a line in
 * its output file. The classes own their child processes, and their destructors end and reap what
 * still runs.
 */
#include "tests/window/desktop_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/run_binary.h"

namespace {

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// On failure `missing` holds the absent programs joined by ", "; it is cleared first, so a second
// check does not add to the first one's list.
bool all_on_path(const std::vector<std::string>& programs, std::string& missing) {
  missing.clear();
  for (const std::string& p : programs) {
    if (!on_path(p)) missing += (missing.empty() ? "" : ", ") + p;
  }
  return missing.empty();
}

}  // namespace

bool ensure_tools(const std::vector<std::string>& programs,
                  const std::vector<std::string>& packages, std::string& why_not) {
  std::string missing;
  if (all_on_path(programs, missing)) return true;
  if (geteuid() == 0 && on_path("apt-get")) {
    RunOptions quiet;
    quiet.env["DEBIAN_FRONTEND"] = "noninteractive";
    std::vector<std::string> install{"apt-get", "install", "-y", "-qq", "--no-install-recommends"};
    install.insert(install.end(), packages.begin(), packages.end());
    // A failed install may only mean stale package lists, so they are refreshed and it is tried
    // once more. The second status is not read: the search of PATH below decides.
    if (run_command(install, quiet).status != 0) {
      run_command({"apt-get", "update", "-qq"}, quiet);
      run_command(install, quiet);
    }
    if (all_on_path(programs, missing)) return true;
  }
  why_not = "missing " + missing + " and they could not be installed (apt-get as root)";
  return false;
}

Xvfb::Xvfb(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // The write end stays open across exec, so the server can be told its number as text and
    // report its display there.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy closed, a server that dies gives end of file at once instead of a wait
  // for the whole deadline.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The limit applies to each byte, not to the whole number. A newline, end of file or timeout
  // ends the loop; "99" then gives the display ":99".
  while (poll(&p, 1, static_cast<int>(DEADLINE.count())) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  stop();
}

void Xvfb::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Makes a second stop, such as the destructor's after an explicit one, do nothing.
    pid_ = -1;
  }
}

testing::AssertionResult wait_until(const std::function<bool()>& ready, const std::string& what,
                                    std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is tried at least once even with a limit of
  // zero.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) {
      return testing::AssertionFailure()
             << "waited " << limit.count() << " ms for " << what << " in vain";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return testing::AssertionSuccess();
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& out_path, const std::string& err_path,
                       const std::string& cwd) {
  pid_ = fork();
  if (pid_ == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& e : env) {
      // "NAME=value" sets a variable and a bare "NAME" removes it. The split is at the first '=',
      // so "A=b=c" sets A to "b=c".
      const auto eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The alarm outlives exec: a program that leaves SIGALRM at its default is ended after 60
    // seconds, even if nobody waits for it.
    alarm(60);
    execvp(args[0], args.data());
    _exit(127);
  }
}

Background::~Background() {
  // Once the status has been collected the pid may belong to another process, so it must not be
  // signalled.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int Background::wait(std::chrono::milliseconds limit) {
  const auto ended = wait_until(
      [&] {
        int st = 0;
        // A child can be reaped only once, so later calls answer from the stored status.
        if (status_ >= 0) return true;
        if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
        // Death by a signal is told as a shell does: SIGKILL, 9, gives 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
      },
      "the program to end", limit);
  if (!ended) ADD_FAILURE() << ended.message();
  return status_;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::stringstream s(read_file(path));
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

// Returns the line's index, counted from the start of the file, so a caller can pass that index
// plus one to await the next occurrence. A timeout records a test failure and returns -1.
int wait_for_line(const std::string& path, const std::string& line, int from,
                  std::chrono::milliseconds limit) {
  int found = -1;
  const auto seen = wait_until(
      [&] {
        const auto lines = lines_of(path);
        for (int i = from; i < static_cast<int>(lines.size()); ++i) {
          if (lines[i] == line) {
            found = i;
            return true;
          }
        }
        return false;
      },
      "the line '" + line + "' in " + path, limit);
  if (!seen) ADD_FAILURE() << seen.message();
  return found;
}

std::string run_x(const std::string& display, const std::vector<std::string>& argv, int* status) {
  RunOptions o;
  o.env["DISPLAY"] = display;
  RunResult r = run_command(argv, o);
  if (status) *status = r.status;
  return r.out;
}

Rgb Screenshot::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  // Rows lie one after another, three bytes a pixel: with a width of 100, (2, 1) starts at byte
  // 306.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Screenshot screenshot(const std::string& display, const std::string& window,
                      const std::string& dir) {
  const std::string path = dir + "/shot.ppm";
  Screenshot shot;
  run_x(display, {"import", "-window", window, "-depth", "8", path});
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> shot.width >> shot.height >> max;
  // Exactly one whitespace byte parts the header from the pixels; left unread, it would shift
  // every colour by a byte.
  in.get();
  if (magic != "P6" || max != 255 || shot.width <= 0 || shot.height <= 0) return {};
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  // A file cut short fails the read and gives an empty screenshot, not a partly filled one.
  if (!in) return {};
  return shot;
}
