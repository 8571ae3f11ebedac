/*
 * Keeps the measured sizes of each account and region in a map and answers the totals, the failure
 * count and the log text from it. Scanner threads hand in their sizes through record();
 * setSweepOrder() has to come before logText(), which walks the stored order and not the map's
 * own. One mutex guards the map and the order.
 */
#include "scanner/capacity_sheet.h"

#include <algorithm>

#include "utils/capacity_table.h"

namespace tv {

void CapacitySheet::record(const std::string& accountId, const std::string& region, std::vector<CapacityResult> sizes) {
  // Sorted before the lock is taken, so other threads do not wait for it.
  std::ranges::sort(sizes, {}, &CapacityResult::ResourceType);
  std::lock_guard lock(mutex_);
  // Recording a pair again replaces its earlier sizes.
  pairs_[{accountId, region}] = std::move(sizes);
}

CapacityTotals CapacitySheet::totals() const {
  CapacityTotals totals;
  std::lock_guard lock(mutex_);
  for (const auto& [pair, sizes] : pairs_) {
    for (const CapacityResult& size : sizes) {
      auto category = capacityForResourceType(size.ResourceType);
      // A type without a category adds neither bytes nor a failure.
      if (category == nullptr) continue;
      if (size.Bytes) {
        (totals.*category).Bytes += *size.Bytes;
      } else {
        ++(totals.*category).FailedSizes;
      }
    }
  }
  return totals;
}

// Counts failures of every type, those that totals() skips included.
std::size_t CapacitySheet::failedSizes() const {
  std::size_t failed = 0;
  std::lock_guard lock(mutex_);
  for (const auto& [pair, sizes] : pairs_) {
    failed += static_cast<std::size_t>(std::ranges::count_if(sizes, [](const CapacityResult& s) { return !s.Bytes; }));
  }
  return failed;
}

void CapacitySheet::setSweepOrder(std::vector<std::string> accountIds, std::vector<std::string> regions) {
  std::lock_guard lock(mutex_);
  accountIds_ = std::move(accountIds);
  regions_ = std::move(regions);
}

std::string CapacitySheet::logText() const {
  std::vector<CapacityLogPair> ordered;
  std::lock_guard lock(mutex_);
  for (const std::string& accountId : accountIds_) {
    for (const std::string& region : regions_) {
      auto found = pairs_.find({accountId, region});
      // A pair of the order that was never recorded is left out.
      if (found != pairs_.end()) ordered.push_back({accountId, region, found->second});
    }
  }
  return formatCapacityLog(ordered);
}

}  // namespace tv
