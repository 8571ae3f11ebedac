#pragma once
// The run log as the run driver hands it out. Records from any thread are written one at a time,
// and a run that is interrupted (SIGINT, SIGTERM) ends its log with one message record that says
// so, the last record of the file: a reader of the log can tell it from a complete run's.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/logger.h"

namespace tv {

// The message record that ends the run log of an interrupted scan.
inline constexpr std::string_view kScanInterruptedMessage = "Scan interrupted: the run log is incomplete";

class InterruptibleRunLog final : public Logger {
 public:
  explicit InterruptibleRunLog(std::unique_ptr<Logger> log) : log_(std::move(log)) {}

  Status Log(const std::vector<std::string>& record) override;
  Status Close() override;

  // Once the record being written is whole, writes the interruption message, unless the log is
  // already closed; every record after it is refused.
  void markInterrupted();

 private:
  std::mutex mutex_;
  std::unique_ptr<Logger> log_;
  bool ended_ = false;
};

}  // namespace tv
