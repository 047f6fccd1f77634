/*
 * Starts a program with fork and exec and collects its output and exit status. Output goes to
 * scratch files rather than pipes, so the parent can simply wait and read them afterwards.
 * run_isocheck stores its script in a file and goes through run_command.
 */
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

RunResult run_command(const std::vector<std::string>& argv, const RunOptions& options) {
  TempDir scratch;
  const std::string out_path = scratch.file("stdout");
  const std::string err_path = scratch.file("stderr");
  const std::string empty_config = scratch.file("config");
  std::filesystem::create_directory(empty_config);

  const pid_t pid = fork();
  if (pid == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // options.env is applied after this, so an entry there can replace even this variable.
    setenv("ISOCHECK_CONFIG_DIR",
           options.config_dir.empty() ? empty_config.c_str() : options.config_dir.c_str(), 1);
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The alarm stays set across exec: a program still running after 60 seconds gets SIGALRM,
    // whose default action ends it with status 142 on Linux (128 + 14).
    alarm(60);
    execvp(args[0], args.data());
    // Reached only when exec fails. _exit leaves the exit handlers and buffers copied from the
    // test process alone.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = file_contents(out_path);
  r.err = file_contents(err_path);
  return r;
}

RunResult run_isocheck(const std::string& script, const RunOptions& options) {
  const std::filesystem::path dir =
      options.cwd.empty() ? std::filesystem::current_path() : std::filesystem::path(options.cwd);
  const std::string script_path = (dir / "input.script").string();
  {
    // The block closes the stream, so the whole script is in the file before the program starts.
    std::ofstream s(script_path, std::ios::binary);
    s << script;
  }
  std::vector<std::string> argv{
      options.program.empty() ? std::string(ISOCHECK_BINARY) : options.program, "--script",
      script_path};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  return run_command(argv, options);
}

std::string lone_isocheck() {
  static const TempDir folder;  // removed when the test process ends
  const std::filesystem::path path = folder.path() / "isocheck";
  if (!std::filesystem::exists(path)) {
    std::error_code linked;
    std::filesystem::create_hard_link(ISOCHECK_BINARY, path, linked);
    // A hard link cannot cross file systems, so a copy takes its place when linking fails.
    if (linked) std::filesystem::copy_file(ISOCHECK_BINARY, path);
  }
  return path.string();
}
