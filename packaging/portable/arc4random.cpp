// Linked into each program of the portable build (cmake/Portable.cmake) and nowhere else.
// Debian 12's static libstdc++ draws std::random_device's entropy from arc4random, which glibc
// has only since 2.36, while Amazon Linux 2023 and RHEL 9 have glibc 2.34. Defined here, in the
// program itself, arc4random satisfies that reference at link time, so the program asks the
// system for no GLIBC_2.36 symbol. getrandom (glibc 2.25) gives the same kernel randomness.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" std::uint32_t arc4random() noexcept {
  std::uint32_t value = 0;
  for (;;) {
    // Four bytes come in one call; only a signal can interrupt it, before the pool is ready.
    const ssize_t got = ::getrandom(&value, sizeof value, 0);
    if (got == static_cast<ssize_t>(sizeof value)) return value;
    if (got < 0 && errno != EINTR) std::abort();
  }
}
