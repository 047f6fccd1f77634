#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "host/worker_threads.h"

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

}  // namespace
