#pragma once
// The CloudWatch client: the metric listing and metric values the capacity gauges read. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/cloudwatch.h"
#include "base/error.h"

namespace tv::aws {

class CloudWatchApiClient {
 public:
  explicit CloudWatchApiClient(ClientConfig config);

  Result<cloudwatch::ListMetricsResponse> ListMetrics(const cloudwatch::ListMetricsRequest& request);
  Result<cloudwatch::GetMetricDataResponse> GetMetricData(const cloudwatch::GetMetricDataRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
