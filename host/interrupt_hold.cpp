/*
 * One handler serves three signals: under the hold it stores the signal's number for the main flow
 * to poll, else it restores the default action and raises the signal again.
 */
#include "host/interrupt_hold.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace host {

namespace {

volatile std::sig_atomic_t held = 0;
volatile std::sig_atomic_t noted = 0;

extern "C" void on_interrupt(int sig) {
  if (held) {
    noted = sig;
    return;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void install_interrupt_hold() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, on_interrupt);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Turning the hold off neither clears nor acts on a signal already noted.
void hold_interrupts(bool on) {
  held = on ? 1 : 0;
}

int interrupt_noted() {
  return noted;
}

void stop_if_interrupted() {
  if (noted != 0) throw Interrupted{};
}

void note_late_interrupt(const char* program) {
  if (noted == 0) return;
  std::fprintf(stderr, "%s: %s came after the output was complete: it is kept\n", program,
               strsignal(noted));
}

void die_of_interrupt() {
  const int sig = noted;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  // Reached only if the raise returns; SIGINT (2) gives 130.
  std::_Exit(128 + sig);
}

}  // namespace host
