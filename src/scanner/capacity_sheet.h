#pragma once
// CapacitySheet: the sizes a sweep measured, pair by pair.
//
// The pairs' scanners record their sizes from the sweep's threads as they finish; once the sweep
// is over it is told the sweep's order, and its log text (logger/capacity_log.h) holds one row per
// account, region and measured resource type, pairs in sweep order and types in byte order within
// a pair, so two runs over the same estate write the same bytes.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/capacity_gauge.h"
#include "interfaces/capacity_totals.h"
#include "logger/capacity_log.h"

namespace tv {

class CapacitySheet {
 public:
  // The sizes of one pair; safe to call from several threads.
  void record(const std::string& accountId, const std::string& region, std::vector<CapacityResult> sizes);

  CapacityTotals totals() const;
  std::size_t failedSizes() const;

  // The order of the sweep that is over: its accounts, each in the order of `regions`.
  void setSweepOrder(std::vector<std::string> accountIds, std::vector<std::string> regions);

  // The capacity log's bytes: the pairs recorded, in the sweep's order.
  std::string logText() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<CapacityResult>> pairs_;
  std::vector<std::string> accountIds_;
  std::vector<std::string> regions_;
};

}  // namespace tv
