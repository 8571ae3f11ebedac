/*
 * Formats the sweep's progress line from a running count that starts at 1; 2 accounts and 3
 * regions give "1 / 6" first.
 */
#include "scanner/progress_reporter.h"

#include <utility>

#include <fmt/format.h>

namespace tv {

void progressReporter::report() {
  write_(fmt::format("Quilldune - AWS Tallyvane Scan Progress: {} / {} ...\r", count_, total_));
  ++count_;
}

progressReporter newProgressReporter(std::size_t accountsCount, std::size_t regionsCount, ConsoleWriter write) {
  return progressReporter(1, static_cast<std::int64_t>(accountsCount * regionsCount), std::move(write));
}

}  // namespace tv
