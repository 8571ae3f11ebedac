#pragma once
// KeptThreads: threads that are started once and then run round after round of tasks, so that
// work repeated pair after pair (a pair's counters) does not start and end threads each time.
// A round runs all its tasks at once, one per thread; the set grows to the largest round.
// One thread at a time hands in rounds.
//
// Each thread has a task slot and a wake-up of its own: handing in a round wakes exactly the
// threads it needs, one wake-up each (in a chain, each thread the next), and the last task to
// end wakes the caller. (One queue under
// one lock and a broadcast woke every thread at once to fight over that lock, a pair's worth of
// contended waits for every pair.)

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/wake_word.h"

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
  struct Worker {
    WakeWord posted;
    std::function<void()> task;
    Worker* wakesNext = nullptr;  // the next thread with a task in this round
    std::jthread thread;  // declared last: joined before what it uses goes
  };

  void grow(std::size_t wanted);
  void serve(Worker& worker, std::stop_token stop);
  void runAndCount(std::function<void()>& task);
  std::optional<std::function<void()>> takeWaiting();

  std::vector<std::unique_ptr<Worker>> workers_;
  std::mutex waitingMutex_;
  std::deque<std::function<void()>> waiting_;  // a round's tasks beyond its threads
  bool overflowed_ = false;  // this round has such tasks; set before its threads are woken
  std::atomic<std::size_t> unfinished_ = 0;
  WakeWord roundDone_;
};

// The kept threads of the calling thread: the threads it runs its counters on, kept for its next
// pair. They end with the calling thread.
KeptThreads& keptThreadsOfThisThread();

}  // namespace tv
