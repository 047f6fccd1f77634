// Work shared among threads for the length of one call. The threads are kept between
// calls, parked in the kernel (none spins), so that a short call costs no thread starts.
#pragma once

#include <functional>

namespace host {

// Runs share(t) for t = 1 .. n-1 on threads of their own and share(0) on the caller's,
// and returns when every share has. A share whose thread has not begun it when share(0)
// returns runs on the caller's thread after share(0) (so no share may wait for another
// to begin), and so does the share of a thread that cannot be started: every share runs
// once. The threads allocate nothing of their own (no heap of theirs is set up) and have
// small stacks. What a share throws is thrown by the call once every share has returned: the
// caller's own first, then the others' by t.
void run_on_threads(int n, const std::function<void(int)>& share);

// For tests: while refused, no new thread is started (as when the system has none to
// give); the threads already parked still serve. Returns the setting before.
bool refuse_thread_starts(bool refused);

// Runs share(t, size) for t = 0 .. size-1 at once, share(0, ...) on the caller's thread,
// size being how many of the n threads could be started (at least 1), known to every
// share before any begins: for work in steps that the whole team meets between (a
// barrier of size). Returns and throws as run_on_threads.
void run_team(int n, const std::function<void(int t, int size)>& share);

// Makes every thread allocate from the process's one heap: otherwise the C library gives
// each thread that allocates a heap of its own, and keeps what is freed in it, so that a
// program whose work goes from thread to thread holds the most of each heap at once.
// For a program whose memory must stay flat; called before any thread starts. Blocks of
// up to 32 MB come from that heap too, and up to 64 MB freed at its top stay with it: a
// phase after one that freed much takes pages already faulted in, where mapped blocks
// would each be a fresh mapping, faulted in page by page and unmapped again (each a
// change of the memory map that holds up every thread faulting pages in).
void share_one_heap();
// Makes a heap take 16 MB more than it needs whenever it grows, and keep as much when it
// gives memory back: each step changes the process's memory map, which holds up the
// threads faulting pages in on every core, and a pass whose threads fill many growing
// vectors would take hundreds of such steps. The pages are the system's until touched.
void grow_heaps_in_large_steps();

}  // namespace host
