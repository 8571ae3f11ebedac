#pragma once
// The newest daily value of CloudWatch metrics, for the sizes that CloudWatch alone knows (S3
// buckets, Aurora cluster volumes).
//
// The window runs from 00:00 UTC kMetricWindowDays days before today to now; each metric is asked
// for its daily Average (period 86400 s), newest first, in GetMetricData requests of up to 500
// metrics (the most one request takes), each followed through its pages. A metric without a value
// in the window has none: a size made of it cannot be had.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "aws/model/cloudwatch.h"
#include "aws/model/common.h"
#include "interfaces/cloudwatch_client.h"
#include "base/error.h"

namespace tv::counter {

inline constexpr int kMetricWindowDays = 3;
inline constexpr std::size_t kMetricsPerRequest = 500;

struct MetricQuery {
  std::string Namespace;
  std::string MetricName;
  std::vector<aws::cloudwatch::Dimension> Dimensions;
};

struct MetricValue {
  double value = 0;
  aws::Timestamp at;
};

// One entry per query, in the order of `queries`.
Result<std::vector<std::optional<MetricValue>>> newestDailyValues(CloudWatchClient& client,
                                                                  const std::vector<MetricQuery>& queries,
                                                                  aws::Timestamp now);

// "YYYY-MM-DD" of the UTC day of `time`.
std::string utcDate(aws::Timestamp time);

// A metric's value as whole bytes: rounded to the nearest byte; fails for a negative or
// out-of-range value, naming `what`.
Result<std::int64_t> wholeBytes(double value, std::string_view what);

}  // namespace tv::counter
