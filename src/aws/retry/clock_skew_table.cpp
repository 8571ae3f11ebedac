/*
 * Hands out one skew per host, created on first request under a lock that covers the map, not the
 * skew's later use.
 */
#include "aws/retry/clock_skew_table.h"

namespace tv::aws {

ClockSkew& ClockSkewTable::forHost(const std::string& host) {
  std::lock_guard lock(mutex_);
  // A host not seen before gets a null pointer here, filled in below.
  auto& skew = by_host_[host];
  if (!skew) skew = std::make_unique<ClockSkew>();
  return *skew;
}

std::shared_ptr<ClockSkewTable> processClockSkews() {
  static auto* table = new std::shared_ptr<ClockSkewTable>(std::make_shared<ClockSkewTable>());
  return *table;
}

}  // namespace tv::aws
