#include "base/wake_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tv {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == 4,
              "a futex word");

// After the store the waiter may return and the word be gone: the wake uses only its address.
void WakeWord::post() {
  posted_.store(1, std::memory_order_release);
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&posted_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0U);
}

void WakeWord::wait() {
  // The kernel sleeps only while the word still holds 0; a signal or a stray wake-up returns
  // early, and the loop looks again.
  while (posted_.exchange(0, std::memory_order_acquire) == 0)
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&posted_), FUTEX_WAIT_PRIVATE, 0U, nullptr, nullptr, 0U);
}

}  // namespace tv
