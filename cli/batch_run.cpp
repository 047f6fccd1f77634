/*
 * Lets batch work stop between two steps by throwing Interrupted once a signal came.
 */
#include "cli/batch_run.h"

#include "cli/progress.h"

namespace cli {

void Progress::stop_if_cancelled() const {
  stop_if_interrupted();
}

}  // namespace cli
