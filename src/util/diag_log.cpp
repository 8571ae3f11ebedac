#include "util/diag_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <poll.h>
#include <unistd.h>

namespace tv::diag {
namespace {

// One write(2) is whole only up to the pipe's atomic size and may come back short, so a line is
// written under this lock until its last byte is out: lines of threads that fail at once never
// interleave, whatever their length.
std::mutex& writeLock() {
  static std::mutex lock;
  return lock;
}

void waitUntilWritable(int fd) {
  pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
  (void)::poll(&ready, 1, -1);
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // an inherited non-blocking descriptor
        waitUntilWritable(fd);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

std::string formatLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp, n);
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

void write(std::string_view message) {
  const std::string line = formatLine(message);
  const std::scoped_lock whole(writeLock());
  writeAll(STDERR_FILENO, line);
}

void fatal(std::string_view message) {
  std::fflush(stdout);
  write(message);
  std::_Exit(1);
}

}  // namespace tv::diag
