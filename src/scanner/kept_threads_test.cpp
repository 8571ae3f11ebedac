#include "scanner/kept_threads.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tv {
namespace {

// Rounds of tasks that each wait until the whole round is running: a round runs side by side,
// and the later rounds run on the threads of the first.
TEST(KeptThreadsTest, ARoundRunsAtOnceAndLaterRoundsReuseTheThreads) {
  constexpr std::size_t kRound = 5;
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::thread::id> threadsSeen;
  bool everyRoundRanAtOnce = true;
  KeptThreads threads;
  for (std::size_t round = 0; round < 3; ++round) {
    std::size_t running = 0;
    std::vector<std::function<void()>> tasks;
    for (std::size_t task = 0; task < (round == 1 ? 2 : kRound); ++task) {
      tasks.emplace_back([&, size = round == 1 ? 2 : kRound] {
        std::unique_lock lock(mutex);
        threadsSeen.insert(std::this_thread::get_id());
        ++running;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == size; })) {
          everyRoundRanAtOnce = false;
        }
      });
    }
    threads.runAll(std::move(tasks));
    EXPECT_EQ(running, round == 1 ? 2 : kRound);
  }
  EXPECT_EQ(threads.size(), kRound);
  EXPECT_TRUE(everyRoundRanAtOnce);
  EXPECT_EQ(threadsSeen.size(), kRound);
  EXPECT_EQ(threadsSeen.count(std::this_thread::get_id()), 0u);
}

// Many short rounds one after another: each returns only once all of its tasks have run, and every
// task runs exactly once (a lost or doubled wake-up would show in the counts).
TEST(KeptThreadsTest, EveryRoundReturnsOnceAllItsTasksHaveRun) {
  KeptThreads threads;
  std::vector<int> runs(4, 0);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t size = round % 3 == 0 ? 4 : 2;
    std::vector<std::function<void()>> tasks;
    for (std::size_t task = 0; task < size; ++task) tasks.emplace_back([&runs, task] { ++runs[task]; });
    threads.runAll(std::move(tasks));
    const int roundsSoFar = round + 1;
    const int biggerSoFar = (round / 3) + 1;
    ASSERT_EQ(runs[0], roundsSoFar);
    ASSERT_EQ(runs[1], roundsSoFar);
    ASSERT_EQ(runs[2], biggerSoFar);
    ASSERT_EQ(runs[3], biggerSoFar);
  }
  EXPECT_EQ(threads.size(), 4u);
}

}  // namespace
}  // namespace tv
