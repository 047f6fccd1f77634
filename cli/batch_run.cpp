#include "cli/batch_run.h"

namespace cli {

void stop_if_interrupted() {
  if (host::interrupt_noted() != 0) throw Interrupted{};
}

}  // namespace cli

#include "cli/progress.h"

namespace cli {

void Progress::stop_if_cancelled() const { stop_if_interrupted(); }

}  // namespace cli
