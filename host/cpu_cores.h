// How many processors this process may run on.
#pragma once

namespace host {

// The processors of the process's affinity mask (taskset, cpusets), at least 1.
int usable_cores();

// Of those, how many no other runnable thread of the machine wants now, at least 1: for a
// team of threads that meet often, where one that has to wait for a core holds up all.
// (The system's count of runnable threads, which includes the caller.)
int idle_cores();

}  // namespace host
