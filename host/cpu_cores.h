// How many processors this process may run on.
#pragma once

namespace host {

// The processors of the process's affinity mask (taskset, cpusets), at least 1.
int usable_cores();

}  // namespace host
