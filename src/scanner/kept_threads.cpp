#include "scanner/kept_threads.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tv {

KeptThreads::~KeptThreads() {
  for (auto& worker : workers_) {
    worker->thread.request_stop();
    worker->posted.post();
  }
}

void KeptThreads::grow(std::size_t wanted) {
  workers_.reserve(wanted);  // so that adding a started thread's worker cannot fail
  while (workers_.size() < wanted) {
    auto worker = std::make_unique<Worker>();
    try {
      worker->thread = std::jthread([this, &me = *worker](std::stop_token stop) { serve(me, stop); });
    } catch (const std::system_error&) {
      return;
    }
    workers_.push_back(std::move(worker));
  }
}

void KeptThreads::runAll(std::vector<std::function<void()>> tasks) {
  if (tasks.empty()) return;
  grow(tasks.size());
  if (workers_.empty()) {
    for (auto& task : tasks) task();
    return;
  }
  unfinished_.store(tasks.size(), std::memory_order_relaxed);
  const std::size_t direct = std::min(tasks.size(), workers_.size());
  overflowed_ = direct < tasks.size();
  if (overflowed_) {
    std::lock_guard lock(waitingMutex_);
    for (std::size_t i = direct; i < tasks.size(); ++i) waiting_.push_back(std::move(tasks[i]));
  }
  for (std::size_t i = 0; i < direct; ++i) {
    workers_[i]->task = std::move(tasks[i]);
    workers_[i]->wakesNext = i + 1 < direct ? workers_[i + 1].get() : nullptr;
  }
  // Each woken thread wakes the next: a thread woken tends to take the core from the one that
  // woke it, and the caller, woken back each time, would cost two switches per task.
  workers_[0]->posted.post();
  roundDone_.wait();
}

std::size_t KeptThreads::size() const { return workers_.size(); }

void KeptThreads::serve(Worker& worker, std::stop_token stop) {
  for (;;) {
    worker.posted.wait();
    if (stop.stop_requested()) return;
    if (Worker* next = std::exchange(worker.wakesNext, nullptr)) next->posted.post();
    const bool overflowed = overflowed_;  // read now: once its task is counted, the next round may set it
    runAndCount(worker.task);
    if (!overflowed) continue;
    while (auto next = takeWaiting()) runAndCount(*next);
  }
}

// The task's captures go before the round is counted done: the caller may free what they hold.
void KeptThreads::runAndCount(std::function<void()>& task) {
  task();
  task = nullptr;
  if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) roundDone_.post();
}

std::optional<std::function<void()>> KeptThreads::takeWaiting() {
  std::lock_guard lock(waitingMutex_);
  if (waiting_.empty()) return std::nullopt;
  std::function<void()> task = std::move(waiting_.front());
  waiting_.pop_front();
  return task;
}

KeptThreads& keptThreadsOfThisThread() {
  thread_local KeptThreads threads;
  return threads;
}

}  // namespace tv
