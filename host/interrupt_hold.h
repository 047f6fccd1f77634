// SIGINT, SIGTERM and SIGHUP for a batch program that writes staged output: while the
// hold is on, such a signal is only noted, so the program can remove what it staged
// and then die of the signal; with the hold off the signal ends the program at once.
#pragma once

namespace host {

// Installs the handlers; the hold starts off.
void install_interrupt_hold();
void hold_interrupts(bool on);

// The signal noted under the hold, 0 when none came.
int interrupt_noted();

// Dies of the noted signal (status 128 + n to the shell).
[[noreturn]] void die_of_interrupt();

}  // namespace host
