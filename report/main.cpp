// isocheck-report: the whole check of a contour dataset in one command, for batch and CI
// use. No window and no terminal screen: the emulated PC runs headless, so the map for
// --png is drawn exactly as the program draws it.
#include <cstdio>
#include <string>

#include "host/failure.h"
#include "host/interrupt_hold.h"
#include "host/phase_clock.h"
#include "host/worker_threads.h"
#include "platform/headless.h"
#include "platform/process.h"
#include "report/report_options.h"
#include "report/report_run.h"

int main(int argc, char** argv) {
  host::phases::tell_if("ISOCHECK_REPORT_PHASES", "isocheck-report");
  // Each check's threads allocate for their own share; one heap keeps the peak that of
  // the largest check, not the sum of all.
  host::share_one_heap();
  ReportOptions options;
  if (const auto status = parse_report_options(argc, argv, options)) return *status;
  std::string error;
  auto backend = platform::make_headless_backend("", error);
  if (!backend) {
    std::fprintf(stderr, "isocheck-report: %s\n", error.c_str());
    return REPORT_FAILED;
  }
  platform::set_backend(std::move(backend));
  host::install_interrupt_hold();
  int status = REPORT_FAILED;
  try {
    status = run_report(options);
  } catch (const host::Interrupted&) {
    host::die_of_interrupt();
  } catch (const host::Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", host::batch_message("isocheck-report", f).c_str());
  }
  host::phases::mark("outputs, exit");
  platform::exit_program(status);
}
