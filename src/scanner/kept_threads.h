#pragma once
// KeptThreads: threads that are started once and then run round after round of tasks, so that
// work repeated pair after pair (a pair's counters) does not start and end threads each time.
// A round runs all its tasks at once, one per thread; the set grows to the largest round.
// One thread at a time hands in rounds.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tv {

class KeptThreads {
 public:
  KeptThreads() = default;
  KeptThreads(const KeptThreads&) = delete;
  KeptThreads& operator=(const KeptThreads&) = delete;
  ~KeptThreads();

  // Runs every task on a thread of its own and returns once all have returned. When the system
  // gives fewer threads, tasks wait for a thread of the round; with none at all, they run here.
  void runAll(std::vector<std::function<void()>> tasks);

  std::size_t size() const;

 private:
  void serve(std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable_any taskPosted_;
  std::condition_variable roundDone_;
  std::deque<std::function<void()>> tasks_;
  std::size_t unfinished_ = 0;
  std::vector<std::jthread> threads_;  // declared last: joined before what they use goes
};

// The kept threads of the calling thread: the threads it runs its counters on, kept for its next
// pair. They end with the calling thread.
KeptThreads& keptThreadsOfThisThread();

}  // namespace tv
