#pragma once
// CapacitySheet: the sizes a sweep measured, pair by pair, and the capacity log they go to.
//
// The pairs' scanners record their sizes from the sweep's threads as they finish; once the sweep
// is over, the log gets one row per account, region and measured resource type, pairs in sweep
// order and types in byte order within a pair, so two runs over the same estate write the same
// bytes. The log's columns:
//
//   Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason
//
// Bytes is a whole number of bytes, or empty when the size could not be had; Reason then says why
// (and is empty otherwise). As of is the date (YYYY-MM-DD, UTC) of the CloudWatch values a size was
// made of, the oldest where several were added up, and empty for sizes that come from the
// resources' own descriptions. Objects is the number of objects where the measure gives one (S3).

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/capacity_gauge.h"
#include "interfaces/capacity_totals.h"
#include "interfaces/logger.h"
#include "base/error.h"

namespace tv {

inline constexpr const char* kCapacityLogName = "aws-tallyvane-capacity.csv";

class CapacitySheet {
 public:
  // Writes the header row to `log` at once.
  explicit CapacitySheet(std::shared_ptr<Logger> log);

  // The sizes of one pair; safe to call from several threads.
  void record(const std::string& accountId, const std::string& region, std::vector<CapacityResult> sizes);

  CapacityTotals totals() const;
  std::size_t failedSizes() const;

  // The rows of the pairs recorded, in the order of `accountIds`, each account's in the order of
  // `regions`. A failed write is the log's to report when it is closed.
  void writeRows(const std::vector<std::string>& accountIds, const std::vector<std::string>& regions) const;

 private:
  std::shared_ptr<Logger> log_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<CapacityResult>> pairs_;
};

}  // namespace tv
