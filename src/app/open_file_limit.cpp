#include "app/open_file_limit.h"

#include <fstream>

namespace tv {
namespace {

// setrlimit refuses a soft limit above the kernel's per-process cap, which an unlimited hard
// limit does not show.
rlim_t kernelOpenFileCap() {
  std::ifstream nrOpen("/proc/sys/fs/nr_open");
  rlim_t cap = 0;
  if (nrOpen >> cap && cap > 0) return cap;
  return 1 << 20;
}

}  // namespace

rlim_t raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kernelOpenFileCap() : limit.rlim_max;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return limit.rlim_cur;
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = wanted;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? wanted : before;
}

}  // namespace tv
