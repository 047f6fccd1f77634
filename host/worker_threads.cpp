#include "host/worker_threads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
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

void run_team(int n, const std::function<void(int, int)>& share) {
  // The threads wait until every one that could be started is: then the size is known.
  std::atomic<int> size{0};
  const std::function<void(int)> member = [&](int t) {
    if (t > 0) size.wait(0);
    share(t, size.load());
  };
  std::vector<Start> starts(static_cast<std::size_t>(std::max(n - 1, 0)));
  std::vector<pthread_t> threads;
  threads.reserve(starts.size());
  pthread_attr_t attr;
  const bool sized = pthread_attr_init(&attr) == 0;
  if (sized) pthread_attr_setstacksize(&attr, STACK_BYTES);
  for (Start& s : starts) {
    // Numbered by the threads started so far: a failed start leaves no gap.
    s = {&member, static_cast<int>(threads.size()) + 1, nullptr};
    pthread_t id;
    if (pthread_create(&id, sized ? &attr : nullptr, run_share, &s) == 0) threads.push_back(id);
  }
  if (sized) pthread_attr_destroy(&attr);
  size.store(static_cast<int>(threads.size()) + 1);
  size.notify_all();
  std::exception_ptr mine;
  try {
    member(0);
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
