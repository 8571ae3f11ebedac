#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aws/model/common.h"

namespace tv::aws::cloudwatch {

struct Dimension {
  std::string Name;
  std::string Value;

  bool operator==(const Dimension&) const = default;
};

struct Metric {
  std::optional<std::string> Namespace;
  std::optional<std::string> MetricName;
  std::vector<Dimension> Dimensions;
};

struct ListMetricsRequest {
  std::string Namespace;
  std::optional<std::string> MetricName;
  std::optional<std::string> NextToken;
};

struct ListMetricsResponse {
  std::vector<Metric> Metrics;
  std::optional<std::string> NextToken;
};

// One query of GetMetricData: a statistic of one metric over periods of Period seconds.
struct MetricDataQuery {
  std::string Id;
  std::string Namespace;
  std::string MetricName;
  std::vector<Dimension> Dimensions;  // sent in this order
  std::int32_t Period = 86400;
  std::string Stat = "Average";
};

struct GetMetricDataRequest {
  std::vector<MetricDataQuery> MetricDataQueries;  // at most 500
  Timestamp StartTime;
  Timestamp EndTime;
  std::string ScanBy = "TimestampDescending";
  std::optional<std::string> NextToken;
};

struct MetricDataResult {
  std::optional<std::string> Id;
  std::vector<Timestamp> Timestamps;
  std::vector<double> Values;  // Values[i] belongs to Timestamps[i]
  std::optional<std::string> StatusCode;  // Complete, PartialData, InternalError, Forbidden
};

struct GetMetricDataResponse {
  std::vector<MetricDataResult> MetricDataResults;
  std::optional<std::string> NextToken;
};

}  // namespace tv::aws::cloudwatch
