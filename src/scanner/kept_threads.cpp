#include "scanner/kept_threads.h"

#include <system_error>
#include <utility>

namespace tv {

KeptThreads::~KeptThreads() {
  {
    std::lock_guard lock(mutex_);
    for (std::jthread& thread : threads_) thread.request_stop();
  }
  taskPosted_.notify_all();
}

void KeptThreads::runAll(std::vector<std::function<void()>> tasks) {
  std::unique_lock lock(mutex_);
  while (threads_.size() < tasks.size()) {
    try {
      threads_.emplace_back([this](std::stop_token stop) { serve(stop); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (threads_.empty()) {
    lock.unlock();
    for (auto& task : tasks) task();
    return;
  }
  unfinished_ = tasks.size();
  for (auto& task : tasks) tasks_.push_back(std::move(task));
  // Outside the lock, which the woken threads take first.
  lock.unlock();
  taskPosted_.notify_all();
  lock.lock();
  roundDone_.wait(lock, [this] { return unfinished_ == 0; });
}

std::size_t KeptThreads::size() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void KeptThreads::serve(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    taskPosted_.wait(lock, [&] { return !tasks_.empty() || stop.stop_requested(); });
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    if (--unfinished_ == 0) roundDone_.notify_one();
  }
}

KeptThreads& keptThreadsOfThisThread() {
  thread_local KeptThreads threads;
  return threads;
}

}  // namespace tv
