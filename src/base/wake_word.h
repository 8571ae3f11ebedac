#pragma once
// WakeWord: one thread sleeps until another posts, on a futex word of its own. Unlike
// std::binary_semaphore in libstdc++ 12, which spins and calls sched_yield before it sleeps
// (a switch to another thread each time on a busy core), a wait sleeps at once.
//
// One waiter at a time. A post is kept until the next wait takes it; posts that come before it
// count once.

#include <atomic>
#include <cstdint>

namespace tv {

class WakeWord {
 public:
  void post();
  void wait();

 private:
  std::atomic<std::uint32_t> posted_ = 0;
};

}  // namespace tv
