/*
 * Guards another Logger with a mutex and an ended flag. Close and markInterrupted both set the
 * flag, so the first of them decides how the log ends.
 */
#include "app/interruptible_run_log.h"

namespace tv {

Status InterruptibleRunLog::Log(const std::vector<std::string>& record) {
  const std::scoped_lock one(mutex_);
  if (ended_) return fail("the run log is closed");
  return log_->Log(record);
}

Status InterruptibleRunLog::Close() {
  const std::scoped_lock one(mutex_);
  if (ended_) return fail("the run log is closed");
  ended_ = true;
  return log_->Close();
}

void InterruptibleRunLog::markInterrupted() {
  const std::scoped_lock one(mutex_);
  if (ended_) return;
  ended_ = true;
  (void)log_->Log({std::string(kScanInterruptedMessage)});
}

}  // namespace tv
