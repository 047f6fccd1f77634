/*
 * Passes a pending stop signal on to the work as an exception.
 */
#include "cli/progress.h"

#include "host/interrupt_hold.h"

namespace cli {

void Progress::stop_if_cancelled() const {
  host::stop_if_interrupted();
}

}  // namespace cli
