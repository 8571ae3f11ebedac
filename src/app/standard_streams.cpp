#include "app/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tv {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Descriptors are handed out lowest first, so with 0, 1 and 2 treated in order the one opened
// here takes the number of the closed one; dup2 makes sure of it all the same.
Status openOnDevNull(int fd) {
  const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (opened < 0) return failf("open /dev/null: {}", std::strerror(errno));
  if (opened == fd) return {};
  const int moved = ::dup2(opened, fd);
  const int dupErrno = errno;
  ::close(opened);
  if (moved < 0) return failf("dup2 /dev/null: {}", std::strerror(dupErrno));
  return {};
}

}  // namespace

Status guardStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!isOpen(fd)) TV_TRY(openOnDevNull(fd));
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) return failf("ignore SIGPIPE: {}", std::strerror(errno));
  return {};
}

}  // namespace tv
