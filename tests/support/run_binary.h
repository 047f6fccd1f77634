// Runs the real isocheck binary headless: a script in, stdout, stderr and status out.
#pragma once

#include <map>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // stdout
  std::string err;  // stderr
};

struct RunOptions {
  std::string cwd;                         // working directory ("" = current)
  std::vector<std::string> args;           // extra arguments after --script FILE
  std::map<std::string, std::string> env;  // added to (or replacing in) the environment
  std::string config_dir;                  // ISOCHECK_CONFIG_DIR ("" = an empty folder)
  std::string program;                     // the isocheck to run ("" = the build's)
};

// The build's isocheck under another name in a folder of its own, made once per test
// process: nothing lies beside it, so Process finds gridder only where a test puts it
// (the build's isocheck has the real gridder beside it).
std::string lone_isocheck();

// Writes the script to a file in the working directory and runs
// `isocheck --script FILE args...` there, with a time limit of 60 seconds.
RunResult run_isocheck(const std::string& script, const RunOptions& options = {});

// Runs any command line (argv[0] searched on PATH) the same way.
RunResult run_command(const std::vector<std::string>& argv, const RunOptions& options = {});
