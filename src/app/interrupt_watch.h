#pragma once
// SIGINT and SIGTERM taken by a thread of their own, so that the run can leave its run log in
// order before it ends. The watching thread runs the action set with onInterrupt (none: nothing),
// then ends the process by the same signal with its default action, so that whoever started the
// run sees it killed by that signal, as without the watch.
//
// The signals are blocked in the thread that starts the watch, and so in every thread started
// after it, which is why the watch starts before any other thread. A signal the process was
// started with ignored (nohup, a background job of a script) stays ignored and is not watched.
// A command the run starts gets the signal mask the process was started with (StartingState).

#include <functional>
#include <memory>
#include <mutex>

#include "base/error.h"

namespace tv {

class InterruptWatch {
 public:
  // Blocks the signals and starts the watching thread, which lives as long as the process.
  static Result<std::shared_ptr<InterruptWatch>> start();

  // What to do on the watching thread when a signal comes; replaces the action set before.
  void onInterrupt(std::function<void()> action);

 private:
  void wait(const sigset_t& watched);

  std::mutex mutex_;
  std::function<void()> action_;
};

}  // namespace tv
