#include "host/worker_threads.h"

#include <pthread.h>

#include <exception>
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

}  // namespace

void run_on_threads(int n, const std::function<void(int)>& share) {
  std::vector<Start> starts;
  for (int t = 1; t < n; ++t) starts.push_back({&share, t, nullptr});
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
  std::exception_ptr mine;
  try {
    share(0);
  } catch (...) {
    mine = std::current_exception();
  }
  for (const pthread_t id : threads) pthread_join(id, nullptr);
  if (mine) std::rethrow_exception(mine);
  for (const Start& s : starts) {
    if (s.thrown) std::rethrow_exception(s.thrown);
  }
}

}  // namespace host
