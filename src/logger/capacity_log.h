#pragma once
// The capacity log of a run with -CAPACITY, beside the run log: the sizes measured, one row per
// account, region and measured resource type.
//
// RFC 4180 CSV in UTF-8 without a byte order mark, LF line ends, quoted where CSV needs it
// (logger/csv_field.h), under the header
//
//   Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason
//
// Bytes is a whole number of bytes, or empty when the size could not be had; Reason then says why
// (and is empty otherwise). As of is the date (YYYY-MM-DD, UTC) of the CloudWatch values a size was
// made of, the oldest where several were added up, and empty for sizes that come from the
// resources' own descriptions. Objects is the number of objects where the measure gives one (S3).
//
// The log beside a run log is always that run's or none: every run removes the log of an earlier
// run before it starts its run log, and a run with -CAPACITY writes its own whole once the sweep
// is over (logger/whole_file.h). A run that ends before then, interrupted or failed, leaves none.

#include <string>
#include <string_view>
#include <vector>

#include "interfaces/capacity_gauge.h"
#include "base/error.h"

namespace tv {

inline constexpr const char* kCapacityLogName = "aws-tallyvane-capacity.csv";

// The sizes of one account-region pair, in the order they are to be written.
struct CapacityLogPair {
  std::string account;
  std::string region;
  std::vector<CapacityResult> sizes;
};

// The log's bytes: the header, then each pair's rows in the order given.
std::string formatCapacityLog(const std::vector<CapacityLogPair>& pairs);

// Writes the log at `path` whole. When it cannot be written, nothing is left at `path`.
Status writeCapacityLog(const std::string& path, std::string_view bytes);

// Removes the log at `path` left by an earlier run; none there is no failure.
Status removeCapacityLog(const std::string& path);

}  // namespace tv
