/*
 * Captures a forked child's stdout through a pipe. The parent reads to the end before it waits,
 * since a child with more output than the pipe holds would otherwise block for ever.
 */
#include "tests/support/run_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "graphics/video.h"
#include "host/failure.h"

ChildResult run_child(const std::function<void()>& body) {
  std::fflush(nullptr);  // nothing buffered may be written twice
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    try {
      body();
    } catch (const host::Failure& f) {
      end_with_failure(f);  // as the program's start-up and command loop end it
    }
    // _exit does not flush stdio, so buffered output has to go out first.
    std::fflush(stdout);
    _exit(0);
  }
  // With this copy of the write end open, read would never report the end of the output.
  close(fds[1]);
  ChildResult result{-1, {}};
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  return result;
}
