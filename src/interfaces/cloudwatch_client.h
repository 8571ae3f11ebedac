/*
 * Abstract access to two CloudWatch reads, listing metrics and fetching metric data, each answered
 * with a response or an error.
 */
#pragma once
#include "aws/model/cloudwatch.h"
#include "base/error.h"

namespace tv {

class CloudWatchClient {
 public:
  virtual ~CloudWatchClient() = default;
  virtual Result<aws::cloudwatch::ListMetricsResponse> ListMetrics(const aws::cloudwatch::ListMetricsRequest& request) = 0;
  virtual Result<aws::cloudwatch::GetMetricDataResponse> GetMetricData(const aws::cloudwatch::GetMetricDataRequest& request) = 0;
};

}  // namespace tv
