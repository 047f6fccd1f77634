#include "host/worker_threads.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace host {

namespace {

constexpr std::size_t STACK_BYTES = 256 << 10;

struct Start {
  const std::function<void(int)>* share;
  int t;
  std::exception_ptr thrown;
};

void* run_share(void* arg) {
  Start& start = *static_cast<Start*>(arg);
  try {
    (*start.share)(start.t);
  } catch (...) {
    start.thrown = std::current_exception();
  }
  return nullptr;
}

// Threads kept between calls, parked in the kernel: starting and ending a thread costs
// about 100 microseconds here, and a call a few hundred microseconds long (a level of the
// gridder's surface, a pass of a small dataset) would spend most of its time on it.
// A job handed over is claimed once, by the worker when it wakes or by the caller when
// it has done its own share first: on a busy machine a parked thread may wake long after
// the work it was woken for is gone, and nobody waits for it then.
enum Claim : int { TAKEN, PENDING };

struct Worker {
  std::atomic<unsigned> go{0};    // raised to hand over job
  std::atomic<unsigned> done{0};  // raised when job has returned, run by the worker
  std::atomic<int> claim{TAKEN};  // PENDING while job waits for someone to run it
  Start* job = nullptr;
};

void* worker_main(void* arg) {
  Worker& w = *static_cast<Worker*>(arg);
  for (unsigned seen = 0;;) {
    w.go.wait(seen, std::memory_order_acquire);
    seen = w.go.load(std::memory_order_acquire);
    // A wake-up for a job the caller ran already: back to sleep.
    if (w.claim.exchange(TAKEN, std::memory_order_acq_rel) != PENDING) continue;
    run_share(w.job);
    w.done.fetch_add(1, std::memory_order_release);
    w.done.notify_one();
  }
  return nullptr;
}

std::atomic<bool> starts_refused{false};

class Pool {
 public:
  // Up to n workers of their own for the caller, started when too few are idle; fewer
  // when no more can be started.
  std::vector<Worker*> take(int n) {
    std::vector<Worker*> got;
    {
      const std::lock_guard<std::mutex> lock(m_);
      while (static_cast<int>(got.size()) < n && !idle_.empty()) {
        got.push_back(idle_.back());
        idle_.pop_back();
      }
    }
    while (static_cast<int>(got.size()) < n) {
      Worker* w = start();
      if (w == nullptr) break;
      got.push_back(w);
    }
    return got;
  }
  void give(const std::vector<Worker*>& workers) {
    const std::lock_guard<std::mutex> lock(m_);
    idle_.insert(idle_.end(), workers.begin(), workers.end());
  }

 private:
  // A new worker, parked until it is handed a job; nullptr when none can be started.
  // A call's threads are all started before any is handed its share: handed it before
  // its start, each thread faulted its pages in while the caller's next starts changed
  // the memory map (their stacks), and the first map at 10 M points took 10 ms, not 7.
  static Worker* start() {
    if (starts_refused.load(std::memory_order_relaxed)) return nullptr;
    auto* w = new Worker;
    pthread_attr_t attr;
    const bool sized = pthread_attr_init(&attr) == 0;
    if (sized) pthread_attr_setstacksize(&attr, STACK_BYTES);
    pthread_t id;
    const bool ok = pthread_create(&id, sized ? &attr : nullptr, worker_main, w) == 0;
    if (sized) pthread_attr_destroy(&attr);
    if (!ok) {
      delete w;
      return nullptr;
    }
    pthread_detach(id);
    return w;
  }

  std::mutex m_;
  std::vector<Worker*> idle_;
};

// Never destroyed: its threads outlive main. A child of fork has none of them (nor,
// perhaps, a free lock): it starts a pool of its own.
Pool* the_pool = nullptr;

Pool& pool() {
  static const bool made = [] {
    the_pool = new Pool;
    pthread_atfork(nullptr, nullptr, [] { the_pool = new Pool; });
    return true;
  }();
  (void)made;
  return *the_pool;
}

// Runs starts on workers of their own; share0 on the caller's thread; returns when all
// have. With caller_takes, a start whose worker has not begun it when share0 returns is
// run on the caller's thread instead (the shares need not run at once); otherwise each
// runs on its own thread.
void run_started(std::vector<Start>& starts, const std::vector<Worker*>& workers,
                 const std::function<void()>& share0, bool caller_takes) {
  std::vector<unsigned> before(workers.size());
  for (std::size_t k = 0; k < workers.size(); ++k) {
    Worker& w = *workers[k];
    before[k] = w.done.load(std::memory_order_relaxed);
    w.job = &starts[k];
    w.claim.store(PENDING, std::memory_order_release);
    w.go.fetch_add(1, std::memory_order_release);
    w.go.notify_one();
  }
  std::exception_ptr mine;
  try {
    share0();
  } catch (...) {
    mine = std::current_exception();
  }
  std::vector<bool> ran_here(workers.size(), false);
  if (caller_takes) {
    for (std::size_t k = 0; k < workers.size(); ++k) {
      if (workers[k]->claim.exchange(TAKEN, std::memory_order_acq_rel) == PENDING) {
        ran_here[k] = true;
        run_share(&starts[k]);
      }
    }
  }
  for (std::size_t k = 0; k < workers.size(); ++k) {
    if (ran_here[k]) continue;
    for (unsigned now; (now = workers[k]->done.load(std::memory_order_acquire)) == before[k];) {
      workers[k]->done.wait(now, std::memory_order_acquire);
    }
  }
  pool().give(workers);
  if (mine) std::rethrow_exception(mine);
  for (const Start& s : starts) {
    if (s.thrown) std::rethrow_exception(s.thrown);
  }
}

}  // namespace

void run_on_threads(int n, const std::function<void(int)>& share) {
  const std::vector<Worker*> workers = pool().take(n - 1);
  std::vector<Start> starts;
  for (std::size_t k = 0; k < workers.size(); ++k)
    starts.push_back({&share, static_cast<int>(k) + 1, nullptr});
  run_started(
      starts, workers,
      [&] {
        share(0);
        // The shares of threads that could not be started.
        for (int t = static_cast<int>(workers.size()) + 1; t < n; ++t) share(t);
      },
      true);
}

bool refuse_thread_starts(bool refused) {
  return starts_refused.exchange(refused);
}

void run_team(int n, const std::function<void(int, int)>& share) {
  const std::vector<Worker*> workers = pool().take(n - 1);
  const int size = static_cast<int>(workers.size()) + 1;
  const std::function<void(int)> member = [&](int t) { share(t, size); };
  std::vector<Start> starts;
  for (int t = 1; t < size; ++t) starts.push_back({&member, t, nullptr});
  run_started(starts, workers, [&] { member(0); }, false);
}

void share_one_heap() {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void grow_heaps_in_large_steps() {
#ifdef M_TOP_PAD
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace host
