/*
 * Repeats write(2) until the descriptor has taken the whole text or reports an error that waiting
 * cannot cure, which comes back as a Status; the ending variant turns such a Status into a fatal
 * diagnostic.
 */
#include "utils/standard_output.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <system_error>

#include "base/diag_log.h"

namespace tv {
namespace {

// The OS's text for `err`, in the lower case of the run's other messages.
std::string lowerErrnoText(int err) {
  std::string text = std::generic_category().message(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

Status writeStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written > 0) {
      // A short write, say 4 of 10 bytes, leaves the other 6 for the next round.
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // an inherited non-blocking descriptor
      pollfd ready{.fd = STDOUT_FILENO, .events = POLLOUT, .revents = 0};
      (void)::poll(&ready, 1, -1);
      continue;
    }
    // A write that returns 0 sets no errno, so it is reported as EIO instead of being repeated
    // forever.
    return fail(lowerErrnoText(written < 0 ? errno : EIO));
  }
  return {};
}

void endRunIfLost(const Status& written) {
  if (!written) diag::fatalf("Failed to write standard output: {}", written.error());
}

void printOrEndRun(std::string_view text) { endRunIfLost(writeStandardOutput(text)); }

}  // namespace tv
