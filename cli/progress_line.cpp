/*
 * Draws the progress line by turning a fraction into one of 40 steps and printing the steps not
 * yet shown. A fraction that falls back prints nothing.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "host/process.h"

namespace cli {

namespace {

constexpr int STEPS = 40;  // a dot every 2.5%, a number every 10%

}  // namespace

ProgressLine::ProgressLine(bool quiet) : shown_(!quiet && host::stderr_is_terminal()) {}

void ProgressLine::update(double fraction) {
  if (!shown_) return;
  const int step = std::clamp(static_cast<int>(fraction * STEPS), 0, STEPS);
  if (step <= printed_) return;
  // Catches up on skipped steps: a first update of 0.26 gives step 10 and prints "0...10...20..".
  while (printed_ < step) {
    ++printed_;
    if (printed_ % 4 == 0) {
      std::fprintf(stderr, "%d", printed_ / 4 * 10);
    } else {
      std::fputc('.', stderr);
    }
  }
  std::fflush(stderr);
}

void ProgressLine::done() {
  if (!shown_) return;
  // Fills in the steps still missing; clearing shown_ below makes a second call do nothing.
  update(1.0);
  std::fputs(" - done.\n", stderr);
  shown_ = false;
}

}  // namespace cli
