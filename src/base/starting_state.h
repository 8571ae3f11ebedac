#pragma once
// What the user started the process with and start-up changes for the process itself: it raises
// the soft open-file limit, ignores SIGPIPE and blocks the signals it takes on a thread of its
// own. A command the process runs gets them back.

#include <signal.h>
#include <sys/resource.h>

#include <optional>

namespace tv {

struct StartingState {
  std::optional<rlim_t> open_file_limit;  // the soft RLIMIT_NOFILE; nothing: unknown, leave it
  bool sigpipe_ignored = false;
  sigset_t blocked_signals{};  // the mask of the starting thread; empty unless read
};

// The state at the first call, which the program makes before it changes anything; later calls
// return the same.
const StartingState& processStartingState();

}  // namespace tv
