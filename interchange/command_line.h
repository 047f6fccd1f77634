// The command-line conventions the batch programs share, after GDAL's own tools: --help
// and --version, options with values, numbers checked whole, usage errors with status 2,
// failures with "program: message" on stderr and status 1.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "host/failure.h"
#include "host/interrupt_hold.h"

// Thrown between two steps of the work when a signal asked to stop (see run()).
using host::Interrupted;
// Throws Interrupted when SIGINT, SIGTERM or SIGHUP came since the program started.
using host::stop_if_interrupted;

struct CommandLine {
  static constexpr int EXIT_FAILED = 1;
  static constexpr int EXIT_USAGE = 2;

  const char* program;  // for messages
  const char* usage;    // the --help text
  int argc;
  char** argv;

  // What every program takes besides its own options: --help and --version (which print
  // and end the program with status 0), --overwrite, -q, a name (kept in names), or else
  // an unknown option (a usage error).
  void common_argument(int i, bool& overwrite, bool& quiet, std::vector<std::string>& names) const;
  // The value after option argv[i] (i moves past it); a usage error when there is none.
  // option names it in messages when it is not argv[i] (the later values of --spat).
  std::string value(int& i, const char* option = nullptr) const;
  // That value as a finite number; a usage error when it is not one.
  double number(int& i, const char* option = nullptr) const;
  // Runs the work with interrupts caught: 0 when done; a failure prints its message and
  // ends with status 1; an interrupt ends by its signal. Staged outputs are gone by then.
  template <class Work>
  int run(Work work) const {
    host::install_interrupt_hold();
    host::hold_interrupts(true);
    try {
      work();
      host::note_late_interrupt(program);
    } catch (const Interrupted&) {
      host::die_of_interrupt();
    } catch (const host::Failure& f) {
      fail(host::batch_message(program, f).substr(std::string(program).size() + 2));
    } catch (const std::exception& e) {
      fail(e.what());
    }
    return 0;
  }
  [[noreturn]] void usage_error(const std::string& message) const;
  [[noreturn]] void fail(const std::string& message) const;
};
