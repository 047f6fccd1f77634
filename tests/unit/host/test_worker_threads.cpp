#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/worker_threads.h"
#include "tests/support/run_child.h"

namespace {

// Every member of a team runs at once, numbered 0 .. size-1, each told the same size:
// members that wait for all the others to arrive (a barrier of size) come through.
TEST(WorkerThreads, TeamMembersAreNumberedAndMeet) {
  for (const int n : {1, 2, 7}) {
    SCOPED_TRACE(n);
    std::mutex m;
    std::vector<int> seen, sizes;
    std::atomic<int> arrived{0};
    host::run_team(n, [&](int t, int size) {
      {
        const std::lock_guard<std::mutex> lock(m);
        seen.push_back(t);
        sizes.push_back(size);
      }
      arrived.fetch_add(1);
      for (int now; (now = arrived.load()) < size;) arrived.wait(now);
      arrived.notify_all();
    });
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(n));
    std::vector<bool> each(static_cast<std::size_t>(n), false);
    for (int t : seen) {
      ASSERT_GE(t, 0);
      ASSERT_LT(t, n);
      EXPECT_FALSE(each[static_cast<std::size_t>(t)]) << t;
      each[static_cast<std::size_t>(t)] = true;
    }
    for (int size : sizes) EXPECT_EQ(size, n);
  }
}

TEST(WorkerThreads, WhatATeamMemberThrowsIsThrownOnceAllHaveEnded) {
  std::atomic<int> ended{0};
  EXPECT_THROW(host::run_team(4,
                              [&](int t, int) {
                                ended.fetch_add(1);
                                if (t == 2) throw std::runtime_error("member 2");
                              }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 4);
  EXPECT_THROW(host::run_team(3, [](int t, int) {
                 if (t == 0) throw std::logic_error("the caller's own");
               }),
               std::logic_error);
}

// Every share runs once, whether its own thread begins it or, having not begun it when
// share 0 returns, the caller's thread does: over many quick calls, where the threads
// are still waking when the caller is done, and slow ones, where they are not.
TEST(WorkerThreads, EveryShareRunsOnceWhoeverRunsIt) {
  for (const int n : {2, 5, 15}) {
    for (const bool slow_caller : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (slow_caller ? " slow" : " quick"));
      for (int call = 0; call < 200; ++call) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(n));
        std::atomic<int> busy{0};
        host::run_on_threads(n, [&](int t) {
          if (t == 0 && slow_caller) {
            for (int k = 0; k < 20000; ++k) busy.fetch_add(1, std::memory_order_relaxed);
          }
          runs[static_cast<std::size_t>(t)].fetch_add(1);
        });
        for (int t = 0; t < n; ++t) ASSERT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << t;
      }
    }
  }
}

// Where no thread can be started, the caller runs every share itself, each once.
TEST(WorkerThreads, SharesOfThreadsThatCannotStartRunOnTheCaller) {
  const ChildResult r = run_child([] {
    // A child of fork has no parked threads: every share needs a new one.
    host::refuse_thread_starts(true);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> runs(6, 0);
    bool elsewhere = false;
    host::run_on_threads(6, [&](int t) {
      ++runs[static_cast<std::size_t>(t)];
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    host::refuse_thread_starts(false);
    std::printf("%d %d %d %d %d %d %s", runs[0], runs[1], runs[2], runs[3], runs[4], runs[5],
                elsewhere ? "elsewhere" : "caller");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 1 1 1 1 1 caller");
}

// The first call of a process starts its threads: every share but the caller's runs on a
// thread of its own, though share 0 waits (for up to a minute, only so that a fault ends
// the test) for all the others to begin.
TEST(WorkerThreads, ThreadsStartedForACallRunTheirOwnShares) {
  const ChildResult r = run_child([] {
    constexpr int N = 6;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> begun{0};
    std::vector<int> runs(N, 0);
    std::vector<char> elsewhere(N, 0);  // not bits: each share writes its own
    host::run_on_threads(N, [&](int t) {
      ++runs[static_cast<std::size_t>(t)];
      elsewhere[static_cast<std::size_t>(t)] = std::this_thread::get_id() != caller;
      if (t != 0) {
        begun.fetch_add(1);
        return;
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (begun.load() < N - 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (int t = 0; t < N; ++t)
      std::printf("%d%s ", runs[static_cast<std::size_t>(t)],
                  elsewhere[static_cast<std::size_t>(t)] ? "e" : "c");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1c 1e 1e 1e 1e 1e ");
}

// What a share throws comes out of the call, on whichever thread the share ran.
TEST(WorkerThreads, WhatAShareThrowsIsThrownByTheCall) {
  for (int call = 0; call < 50; ++call) {
    std::atomic<int> ended{0};
    EXPECT_THROW(host::run_on_threads(6,
                                      [&](int t) {
                                        ended.fetch_add(1);
                                        if (t == 4) throw std::runtime_error("share 4");
                                      }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 6);
  }
}

}  // namespace
