// SIGINT, SIGTERM and SIGHUP for a batch program that writes staged output: while the
// hold is on, such a signal is only noted, so the program can remove what it staged
// (or roll back a commit under way) and then die of the signal; with the hold off the
// signal ends the program at once. SIGXFSZ is ignored, so a file grown past the limit
// of `ulimit -f` fails its write with EFBIG, as a full disk does, instead of killing
// the program with its staging folder left behind.
#pragma once

namespace host {

// Thrown between two steps of the work when a signal asked to stop.
struct Interrupted {};

// Installs the handlers; the hold starts off.
void install_interrupt_hold();
void hold_interrupts(bool on);

// The signal noted under the hold, 0 when none came.
int interrupt_noted();
// Throws Interrupted when a signal was noted.
void stop_if_interrupted();

// After a complete commit a signal noted too late to stop it changes nothing: says so
// on stderr ("PROGRAM: ..."), when one came.
void note_late_interrupt(const char* program);

// Dies of the noted signal (status 128 + n to the shell).
[[noreturn]] void die_of_interrupt();

}  // namespace host
