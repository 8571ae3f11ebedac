/*
 * Blocks the watched signals and lets a detached thread collect them with sigwait. The action
 * therefore runs on an ordinary thread and not in a signal handler, so it may take locks and write
 * files.
 */
#include "app/interrupt_watch.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tv {
namespace {

bool ignoredAtStart(int signal) {
  // With no new action given, sigaction only reports the current one.
  struct sigaction current{};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

[[noreturn]] void endBySignal(int signal) {
  struct sigaction byDefault{};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  (void)::sigaction(signal, &byDefault, nullptr);
  // raise sends the signal to this thread, which inherited the blocked mask; left blocked, it
  // would stay pending.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  (void)::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signal);
  std::_Exit(128 + signal);  // only if the signal could not end the process
}

}  // namespace

Result<std::shared_ptr<InterruptWatch>> InterruptWatch::start() {
  sigset_t watched;
  sigemptyset(&watched);
  bool any = false;
  for (int signal : {SIGINT, SIGTERM}) {
    if (ignoredAtStart(signal)) continue;
    sigaddset(&watched, signal);
    any = true;
  }
  auto watch = std::make_shared<InterruptWatch>();
  if (!any) return watch;
  if (const int blocked = ::pthread_sigmask(SIG_BLOCK, &watched, nullptr); blocked != 0)
    return failf("block SIGINT and SIGTERM: {}", std::strerror(blocked));
  // The captured pointer keeps the watch alive after the caller drops its own.
  std::thread([watch, watched] { watch->wait(watched); }).detach();
  return watch;
}

void InterruptWatch::onInterrupt(std::function<void()> action) {
  const std::scoped_lock set(mutex_);
  action_ = std::move(action);
}

void InterruptWatch::wait(const sigset_t& watched) {
  int signal = 0;
  if (::sigwait(&watched, &signal) != 0) return;  // only for a set it cannot wait for
  std::function<void()> action;
  {
    // The action is copied under the lock and run outside it, so a slow action does not hold up
    // onInterrupt.
    const std::scoped_lock taken(mutex_);
    action = action_;
  }
  if (action) action();
  endBySignal(signal);
}

}  // namespace tv
