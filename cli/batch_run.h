// A batch program's work run with interrupts caught: SIGINT, SIGTERM and SIGHUP are held
// while outputs are staged, the work stops at its next step, and the program ends by the
// signal with nothing half-written left behind.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

#include "host/failure.h"
#include "host/interrupt_hold.h"

namespace cli {

// Thrown between two steps of the work when a signal asked to stop (a commit under way
// throws it too, undone).
using host::Interrupted;
// Throws Interrupted when SIGINT, SIGTERM or SIGHUP came since the program started.
using host::stop_if_interrupted;

// Runs the work: its status when done; a failure prints "program: message" on stderr and
// gives 1; an interrupt ends the program by its signal. Staged outputs are gone by then.
template <class Work>
int run_batch(const char* program, Work work) {
  host::install_interrupt_hold();
  host::hold_interrupts(true);
  try {
    const int status = work();
    host::note_late_interrupt(program);
    return status;
  } catch (const Interrupted&) {
    host::die_of_interrupt();
  } catch (const host::Failure& f) {
    std::fprintf(stderr, "%s\n", host::batch_message(program, f).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
  }
  return 1;
}

}  // namespace cli
