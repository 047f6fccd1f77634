/*
 * Calls one function with share numbers from 0 up, 0 on the calling thread, the rest on pthreads
 * joined before it returns.
 */
#include "platform/worker_threads.h"

#include <pthread.h>

#include <vector>

namespace platform {

namespace {

constexpr std::size_t STACK_BYTES = 256 << 10;

struct Start {
  const std::function<void(int)>* share;
  int t;
};

void* run_share(void* arg) {
  const Start& start = *static_cast<const Start*>(arg);
  (*start.share)(start.t);
  return nullptr;
}

}  // namespace

void run_on_threads(int n, const std::function<void(int)>& share) {
  std::vector<Start> starts;
  // Filled completely before the first thread starts: each thread gets a pointer to its element,
  // which a growing vector would move.
  for (int t = 1; t < n; ++t) starts.push_back({&share, t});
  std::vector<pthread_t> threads;
  threads.reserve(starts.size());
  pthread_attr_t attr;
  const bool sized = pthread_attr_init(&attr) == 0;
  if (sized) pthread_attr_setstacksize(&attr, STACK_BYTES);
  for (Start& s : starts) {
    pthread_t id;
    if (pthread_create(&id, sized ? &attr : nullptr, run_share, &s) == 0) threads.push_back(id);
  }
  if (sized) pthread_attr_destroy(&attr);
  // With n at 1 or below, this is the only call.
  share(0);
  for (const pthread_t id : threads) pthread_join(id, nullptr);
}

}  // namespace platform
