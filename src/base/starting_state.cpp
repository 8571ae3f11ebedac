/*
 * Records the open-file limit, SIGPIPE's disposition and the calling thread's signal mask once,
 * without changing them.
 */
#include "base/starting_state.h"

#include <pthread.h>
#include <signal.h>

namespace tv {
namespace {

StartingState readStartingState() {
  StartingState state;
  if (rlimit limit{}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0) state.open_file_limit = limit.rlim_cur;
  struct sigaction current{};
  state.sigpipe_ignored = ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
  // With a null new set this only queries the mask, and SIG_BLOCK has no effect.
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &state.blocked_signals) != 0) sigemptyset(&state.blocked_signals);
  return state;
}

}  // namespace

const StartingState& processStartingState() {
  static const StartingState state = readStartingState();
  return state;
}

}  // namespace tv
