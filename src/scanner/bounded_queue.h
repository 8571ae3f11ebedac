#pragma once
// A first-in first-out queue of fixed capacity for handing values between threads: push waits
// while the queue is full, pop waits while it is empty.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace tv {

template <typename T>
class BoundedQueue {
 public:
  // `capacity` must be at least 1.
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  void push(T value) {
    {
      std::unique_lock lock(mutex_);
      notFull_.wait(lock, [this] { return items_.size() < capacity_; });
      items_.push_back(std::move(value));
    }
    notEmpty_.notify_one();
  }

  T pop() {
    T value;
    {
      std::unique_lock lock(mutex_);
      notEmpty_.wait(lock, [this] { return !items_.empty(); });
      value = std::move(items_.front());
      items_.pop_front();
    }
    notFull_.notify_one();
    return value;
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<T> items_;
};

}  // namespace tv
