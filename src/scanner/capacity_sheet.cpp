#include "scanner/capacity_sheet.h"

#include <algorithm>

#include "utils/capacity_table.h"

namespace tv {
namespace {

std::vector<std::string> capacityRow(const std::string& accountId, const std::string& region,
                                     const CapacityResult& size) {
  auto number = [](const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : ""; };
  return {accountId,      region,    size.ResourceType,   size.Measure,
          number(size.Bytes), size.AsOf, number(size.Objects), size.Error ? size.Error->text() : ""};
}

}  // namespace

CapacitySheet::CapacitySheet(std::shared_ptr<Logger> log) : log_(std::move(log)) {
  (void)log_->Log({"Account", "Region", "ResourceType", "Measure", "Bytes", "As of", "Objects", "Reason"});
}

void CapacitySheet::record(const std::string& accountId, const std::string& region, std::vector<CapacityResult> sizes) {
  std::ranges::sort(sizes, {}, &CapacityResult::ResourceType);
  std::lock_guard lock(mutex_);
  pairs_[{accountId, region}] = std::move(sizes);
}

CapacityTotals CapacitySheet::totals() const {
  CapacityTotals totals;
  std::lock_guard lock(mutex_);
  for (const auto& [pair, sizes] : pairs_) {
    for (const CapacityResult& size : sizes) {
      auto category = capacityForResourceType(size.ResourceType);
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

std::size_t CapacitySheet::failedSizes() const {
  std::size_t failed = 0;
  std::lock_guard lock(mutex_);
  for (const auto& [pair, sizes] : pairs_) {
    failed += static_cast<std::size_t>(std::ranges::count_if(sizes, [](const CapacityResult& s) { return !s.Bytes; }));
  }
  return failed;
}

void CapacitySheet::writeRows(const std::vector<std::string>& accountIds, const std::vector<std::string>& regions) const {
  std::lock_guard lock(mutex_);
  for (const std::string& accountId : accountIds) {
    for (const std::string& region : regions) {
      auto found = pairs_.find({accountId, region});
      if (found == pairs_.end()) continue;
      for (const CapacityResult& size : found->second) (void)log_->Log(capacityRow(accountId, region, size));
    }
  }
}

}  // namespace tv
